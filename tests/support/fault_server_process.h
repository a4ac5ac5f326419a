#pragma once

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zy::testing {

// zy-fault-server serving `file` with the given steps (see its --help), on a free loopback
// port, recording every request. Stopped when the value goes away.
class FaultServerProcess {
  public:
    struct Options {
        std::string script = {};
        std::string head = "ok";
        unsigned long long rate = 0;
    };
    FaultServerProcess(std::filesystem::path const& file, Options const& options);

    int port() const { return m_port; }
    std::string url() const;
    // Every request so far as "METHOD RANGE", "-" for no Range header.
    std::vector<std::string> requests() const;
    std::vector<std::string> get_requests() const;

  private:
    TempFolder m_workdir;
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace zy::testing
