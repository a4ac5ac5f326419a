#pragma once

#include "tests/support/temp_folder.h"

#include <optional>
#include <string>
#include <string_view>

namespace zy::testing {

// Shell scripts standing in for the system's tools (powershell, cmd): they live in a folder
// of their own that is put in front of PATH, or made the whole PATH, while the value lives.
class FakePrograms {
  public:
    enum class Path { InFront, Alone };

    explicit FakePrograms(Path path = Path::InFront);
    ~FakePrograms();
    FakePrograms(FakePrograms const&) = delete;
    FakePrograms& operator=(FakePrograms const&) = delete;

    // An executable `name` whose body (after "#!/bin/sh") is `script`.
    void add(std::string_view name, std::string_view script);

    // A folder for the scripts to leave what they saw in.
    std::filesystem::path const& records() const { return m_records.path(); }

  private:
    TempFolder m_programs;
    TempFolder m_records;
    std::optional<std::string> m_saved_path;
};

} // namespace zy::testing
