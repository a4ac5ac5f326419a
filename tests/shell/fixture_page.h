#pragma once

#include "app/page_asset_table.h"

#include <filesystem>

namespace zy {

// The small page of the tests' own, packed by the build's packer like the product's page.
std::span<PackedPageFile const> fixture_page_files();

inline std::filesystem::path fixture_page_folder() {
    return std::filesystem::path(ZY_SOURCE_DIR) / "tests/shell/fixture-page";
}

} // namespace zy
