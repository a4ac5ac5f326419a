/*
 * Points PATH at a temporary folder of shell scripts for the lifetime of the object, then restores
 * it, and writes executable scripts into that folder.
 */
#include "tests/support/fake_programs.h"

#include <cstdlib>

namespace zy::testing {

FakePrograms::FakePrograms(Path path) {
    if (char const* current = std::getenv("PATH"))
        m_saved_path = current;
    std::string search_path = m_programs.str();
    // With no PATH at start, InFront also leaves the folder as the whole PATH.
    if (path == Path::InFront && m_saved_path)
        search_path += ":" + *m_saved_path;
    ::setenv("PATH", search_path.c_str(), 1);
}

FakePrograms::~FakePrograms() {
    // A PATH that was unset at start is unset again, not set to empty.
    if (m_saved_path)
        ::setenv("PATH", m_saved_path->c_str(), 1);
    else
        ::unsetenv("PATH");
}

void FakePrograms::add(std::string_view name, std::string_view script) {
    auto const program = m_programs / name;
    write_file(program, "#!/bin/sh\n" + std::string(script));
    // owner_all makes the script executable by its owner, so the shell can run it through its
    // #!/bin/sh line.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
}

} // namespace zy::testing
