#pragma once

#include "shell/bridge/shell_operations.h"

typedef struct _GtkWindow GtkWindow;
typedef union _GdkEvent GdkEvent;

namespace zy {

// The shell's operations on the real window and desktop, run on the main loop.
class GtkWindowOperations final : public ShellOperations {
  public:
    GtkWindowOperations(GtkWindow* window, WindowConfig const& config)
        : m_window(window), m_config(config) {}
    ~GtkWindowOperations() override;

    void run(std::string_view name, nlohmann::json const& args, AnswerFn answer) override;

    // The page's latest primary press: a drag starts from it.
    void remember_press(GdkEvent const* press);

  private:
    void center();
    void start_dragging();
    void open_url(nlohmann::json const& args, AnswerFn answer);

    GtkWindow* m_window;
    WindowConfig const& m_config;
    GdkEvent* m_last_press = nullptr;
};

} // namespace zy
