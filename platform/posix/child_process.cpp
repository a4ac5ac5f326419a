#include "platform/child_process.h"

#include "platform/os_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zy::platform {

namespace {

constexpr char const* null_device = "/dev/null";

std::vector<char*> argument_vector(std::string const& program,
                                   std::vector<std::string> const& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// The system reads every text only up to its first NUL; such a text cannot be handed over.
bool holds_nul(std::string const& program, std::vector<std::string> const& arguments) {
    auto const has_nul = [](std::string const& text) {
        return text.find('\0') != std::string::npos;
    };
    return has_nul(program) || std::any_of(arguments.begin(), arguments.end(), has_nul);
}

// Starts the child with the given standard output (-1: the null device); input and error
// output always go to the null device. Nothing else the installer holds open is handed on.
int spawn_child(std::string const& program, std::vector<std::string> const& arguments,
                int output_fd, pid_t& pid) {
    if (holds_nul(program, arguments))
        return EINVAL;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, null_device, O_RDONLY, 0);
    if (output_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, null_device, O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, null_device, O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    auto argv = argument_vector(program, arguments);
    int const error = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

void wait_for_end(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

void read_to_end(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        ssize_t const got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            into.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            return;
    }
}

} // namespace

CapturedOutput run_capturing_output(std::string const& program,
                                    std::vector<std::string> const& arguments) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return {os_error_text(errno), {}};

    pid_t pid = 0;
    int const error = spawn_child(program, arguments, pipe_fds[1], pid);
    // Our copy of the write end must go, or the read below would never see the end.
    ::close(pipe_fds[1]);
    if (error != 0) {
        ::close(pipe_fds[0]);
        return {os_error_text(error), {}};
    }

    CapturedOutput captured;
    read_to_end(pipe_fds[0], captured.standard_output);
    ::close(pipe_fds[0]);
    wait_for_end(pid);
    return captured;
}

std::optional<std::string> run_and_wait(std::string const& program,
                                        std::vector<std::string> const& arguments) {
    pid_t pid = 0;
    if (int const error = spawn_child(program, arguments, -1, pid); error != 0)
        return os_error_text(error);
    wait_for_end(pid);
    return std::nullopt;
}

} // namespace zy::platform
