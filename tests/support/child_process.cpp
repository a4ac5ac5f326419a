/*
 * Starts and stops helper programs and probes loopback ports for tests. ChildProcess spawns a
 * program with its standard output on a pipe, which read_line consumes one byte at a time. stop,
 * also run by the destructor, sends SIGTERM and reaps the process. free_loopback_port asks the
 * system for an unused port, and wait_until_listening polls a port until something accepts a
 * connection or the timeout passes.
 */
#include "tests/support/child_process.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zy::testing {

ChildProcess::ChildProcess(std::vector<std::string> const& argv) {
    int pipe_ends[2];
    // O_CLOEXEC keeps both pipe ends out of programs started later. The dup2 below gives the child
    // its own inheritable copy on standard output.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (auto const& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // args[0] is used as a path, because posix_spawn does not search PATH. The child inherits this
    // process's environment and standard error.
    int const error = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    m_stdout = pipe_ends[0];
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess() {
    // stop is a no-op once the process has been reaped.
    stop();
    ::close(m_stdout);
}

std::string ChildProcess::read_line() {
    std::string line;
    char c = 0;
    // Reading single bytes never consumes past the newline. A read that fails or hits end of
    // output ends the line, so end of output gives an empty string.
    while (::read(m_stdout, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

void ChildProcess::stop() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    // Resetting the pid makes a second stop do nothing instead of signalling a reused pid.
    m_pid = -1;
}

int free_loopback_port() {
    int const probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left zero, so bind picks a free one, and getsockname reads which one.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(probe);
        throw std::runtime_error("no free port");
    }
    ::close(probe);
    return ntohs(address.sin_port);
}

bool wait_until_listening(int port, int timeout_ms) {
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each attempt uses a fresh socket, which is closed whether or not the connect succeeded.
        int const probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        bool const connected =
            ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        if (connected)
            return true;
        // A server start has no other signal to wait on than its port.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace zy::testing
