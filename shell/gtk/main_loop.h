#pragma once

#include <functional>

namespace zy {

// Runs `work` on the main loop: at once when called there, otherwise queued to it.
void run_on_main(std::function<void()> work);

} // namespace zy
