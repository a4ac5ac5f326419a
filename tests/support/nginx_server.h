#pragma once

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zy::testing {

// nginx serving `folder` on a free loopback port through tools/nginx-serve.sh, with its config,
// logs and pid file in a temporary folder of its own. Stopped when the value goes away.
class NginxServer {
  public:
    explicit NginxServer(std::filesystem::path const& folder);

    int port() const { return m_port; }
    std::string url(std::string_view file_name) const;
    // The "Range" header of every request so far, "-" for none, in the order nginx logged them;
    // each entry is "METHOD RANGE".
    std::vector<std::string> requests() const;

  private:
    TempFolder m_workdir;
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace zy::testing
