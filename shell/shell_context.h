#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zy {

// One page file as the transports serve it: the decoded bytes and their content type.
struct PageFile {
    std::string content_type;
    std::string bytes;
};

// The one answer the bridge gives a call: a JSON value, or an error text.
struct BridgeAnswer {
    bool ok = true;
    nlohmann::json value;

    static BridgeAnswer success(nlohmann::json value = nullptr) { return {true, std::move(value)}; }
    static BridgeAnswer failure(std::string text) {
        return {false, nlohmann::json(std::move(text))};
    }
};

using AnswerFn = std::function<void(BridgeAnswer)>;

// What the shell is given by the program: it knows nothing else about the back end.
using PageLookup = std::function<std::optional<PageFile>(std::string_view path)>;
using PermissionCheck = std::function<bool(std::string_view operation)>;
// Answers every call exactly once (from any thread), except the calls that end the process.
using CommandHandler =
    std::function<void(std::string const& name, nlohmann::json const& args, AnswerFn answer)>;

// The settings of one window, fixed before the shell starts.
struct WindowConfig {
    std::string label;
    std::string title;
    int width = 0;
    int height = 0;
    bool centered = true;
    bool resizable = true;
    bool maximizable = true;
    bool decorated = true;
    bool transparent = false;
    bool visible = true;
    bool focused = true;
    bool skip_taskbar = false;
    bool zoom_hotkeys = true;
    bool developer_tools = false;
    // PNG bytes of the window's icon; empty for none.
    std::string icon_png;
};

// Everything the desktop shell needs to show the page.
struct ShellContext {
    // Names the browser engine's per-user profile folder.
    std::string identifier;
    WindowConfig window;
    PageLookup page_files;
    PermissionCheck permissions;
    CommandHandler commands;
};

} // namespace zy
