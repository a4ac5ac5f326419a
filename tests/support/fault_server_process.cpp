/*
 * Runs the fault server program as a ChildProcess. The constructor reads its port from the first
 * line of output. url then builds the address of the served file, and requests lists the lines the
 * server wrote to a request log in the working folder. get_requests keeps only the GET lines.
 */
#include "tests/support/fault_server_process.h"

#include <fmt/format.h>
#include <sstream>
#include <stdexcept>

namespace zy::testing {

FaultServerProcess::FaultServerProcess(std::filesystem::path const& file, Options const& options) {
    m_process = std::make_unique<ChildProcess>(std::vector<std::string>{
        ZY_FAULT_SERVER_PATH, "--file", file.string(), "--script", options.script, "--head",
        options.head, "--rate", std::to_string(options.rate), "--request-log",
        (m_workdir / "requests.log").string()});
    // An empty first line means the program produced no output before ending.
    std::string const first_line = m_process->read_line();
    if (first_line.empty())
        throw std::runtime_error("zy-fault-server did not start");
    // std::stoi throws if the first line does not begin with a number.
    m_port = std::stoi(first_line);
}

std::string FaultServerProcess::url() const {
    return fmt::format("http://127.0.0.1:{}/cliente.tar.zst", m_port);
}

std::vector<std::string> FaultServerProcess::requests() const {
    std::vector<std::string> found;
    // Reads the whole log each time, so the answer includes every request logged so far.
    std::istringstream log(read_file(m_workdir / "requests.log"));
    for (std::string line; std::getline(log, line);)
        found.push_back(line);
    return found;
}

std::vector<std::string> FaultServerProcess::get_requests() const {
    std::vector<std::string> gets;
    for (auto const& request : requests())
        if (request.starts_with("GET "))
            gets.push_back(request);
    return gets;
}

} // namespace zy::testing
