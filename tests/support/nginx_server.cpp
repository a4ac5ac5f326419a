/*
 * Starts nginx through tools/nginx-serve.sh on a free loopback port, trying new ports until one
 * listens, and reads the access log that nginx writes in the server's own work folder. The
 * constructor either leaves a listening server or throws. requests reads whatever access.log holds
 * at the moment of the call, so it reflects only what nginx has already logged.
 */
#include "tests/support/nginx_server.h"

#include <fmt/format.h>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace zy::testing {

NginxServer::NginxServer(std::filesystem::path const& folder) {
    // Another program may take the free port between the question and nginx's bind; try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = free_loopback_port();
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{ZY_SOURCE_DIR "/tools/nginx-serve.sh", folder.string(),
                                     std::to_string(m_port), m_workdir.str()});
        if (wait_until_listening(m_port, 5000))
            return;
        // Drops the child that never listened, then tries again on a newly chosen port.
        m_process.reset();
    }
    // After five failed attempts, nginx's own error log becomes the exception text.
    throw std::runtime_error("nginx did not start: " + read_file(m_workdir / "error.log"));
}

std::string NginxServer::url(std::string_view file_name) const {
    return fmt::format("http://127.0.0.1:{}/{}", m_port, file_name);
}

std::vector<std::string> NginxServer::requests() const {
    // Group 1 is the method from the quoted request line, and group 2 is the final quoted field.
    // Lines of any other shape are skipped without complaint.
    static std::regex const line_pattern{R"re(^\S+ "(\S+) [^"]*" \d+ \d+ "([^"]*)"$)re"};
    std::vector<std::string> found;
    std::istringstream log(read_file(m_workdir / "access.log"));
    for (std::string line; std::getline(log, line);) {
        std::smatch match;
        if (std::regex_match(line, match, line_pattern))
            found.push_back(match[1].str() + " " + match[2].str());
    }
    return found;
}

} // namespace zy::testing
