#pragma once

#include "core/event_sink.h"
#include "shell/shell_context.h"

#include <memory>
#include <optional>
#include <string>

namespace zy {

// How far the desktop shell lets a test drive it; only test builds offer more than none.
enum class ShellAutomation { Off, WebDriver };

// The desktop transport: one window on WebKitGTK showing the page from memory. The event
// channel exists from the start, so the program's commands can be built before the window.
class DesktopShell {
  public:
    DesktopShell();
    ~DesktopShell();
    DesktopShell(DesktopShell const&) = delete;
    DesktopShell& operator=(DesktopShell const&) = delete;

    // May be called from any thread; events before the page is ready wait for it.
    EventSink& events();

    // Creates the window and runs the event loop on the calling thread until the window is
    // gone. Answers the reason when the window cannot be created.
    std::optional<std::string> run(ShellContext context,
                                   ShellAutomation automation = ShellAutomation::Off);

  private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace zy
