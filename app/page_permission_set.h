#pragma once

#include <set>
#include <string>
#include <string_view>

namespace zy {

// `PagePermissionSet`: the shell operations the page in window `main` may call. The program's
// own commands are not part of it; they are always allowed.
class PagePermissionSet {
  public:
    static PagePermissionSet built_in();

    bool allows(std::string_view operation) const;

  private:
    explicit PagePermissionSet(std::set<std::string, std::less<>> granted)
        : m_granted(std::move(granted)) {}

    std::set<std::string, std::less<>> m_granted;
};

} // namespace zy
