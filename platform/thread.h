#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace zy::platform {

// Runs `work` on a new thread with a stack of `stack_bytes` (reserved, not committed), named
// `name`, and waits for it to end. Answers the system's error text when the thread cannot be
// created.
std::optional<std::string> run_on_thread_with_stack(std::string const& name,
                                                    std::size_t stack_bytes,
                                                    std::function<void()> const& work);

} // namespace zy::platform
