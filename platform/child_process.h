#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zy::platform {

// What a child process printed on its standard output before it ended, or the system's error
// text when it could not be started.
struct CapturedOutput {
    std::optional<std::string> start_error;
    std::string standard_output;
};

// A program or argument holding a NUL character is not started (error "Invalid argument").

// Starts `program` (looked up on the PATH) with `arguments`, without a window and without
// standard input, and waits for it to end with no time limit. Its exit status and its error
// output are of no interest to any caller and are not kept.
CapturedOutput run_capturing_output(std::string const& program,
                                    std::vector<std::string> const& arguments);

// Starts `program` (looked up on the PATH) with `arguments`, without a window, input or
// output, and waits for it to end with no time limit. Answers the system's error text when
// it could not be started.
std::optional<std::string> run_and_wait(std::string const& program,
                                        std::vector<std::string> const& arguments);

} // namespace zy::platform
