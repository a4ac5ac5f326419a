#include "platform/process.h"

#include "platform/os_error.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zy::platform {

std::optional<std::string> start_detached(std::string const& program) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own, so the client is not ended with the installer's terminal or group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    // Only the standard handles are handed on; nothing else the installer holds open (its
    // sockets, pipes and files) may live on in the client.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    int const error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return os_error_text(error);

    // Nobody waits for the client; this only collects its exit status so that no zombie is
    // left behind while the installer is still running.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return std::nullopt;
}

void end_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace zy::platform
