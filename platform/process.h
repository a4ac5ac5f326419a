#pragma once

#include <optional>
#include <string>

namespace zy::platform {

// Starts `program` with no arguments as an independent process that outlives this one: the
// installer's environment, working folder and standard handles, never waited for. Answers the
// system's error text when the program cannot be started.
std::optional<std::string> start_detached(std::string const& program);

// Ends this process at once with `status`, after flushing the standard streams. No
// destructor runs, so threads that are still working are never torn down under themselves.
[[noreturn]] void end_process(int status);

} // namespace zy::platform
