#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zy::testing {

// A helper program started for a test and killed with it. Its standard output can be read line
// by line; its standard error goes where the test's goes.
class ChildProcess {
  public:
    explicit ChildProcess(std::vector<std::string> const& argv);
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    pid_t pid() const { return m_pid; }
    // The next line of standard output without its newline; empty at end of output.
    std::string read_line();
    // Sends SIGTERM and waits for the process to end.
    void stop();

  private:
    pid_t m_pid = -1;
    int m_stdout = -1;
};

// A TCP port on 127.0.0.1 that nothing listened on a moment ago.
int free_loopback_port();

// Whether something accepts connections on 127.0.0.1:`port`, asking until `timeout_ms` passed.
bool wait_until_listening(int port, int timeout_ms);

} // namespace zy::testing
