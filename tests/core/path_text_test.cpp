/*
 * Checks that join_path adds a "/" between folder and name only when the folder does not already
 * end in one.
 */
#include "core/path_text.h"

#include <gtest/gtest.h>

namespace zy {
namespace {

TEST(JoinPath, PutsOneSeparatorOnlyWhenTheFolderLacksIt) {
    struct Case {
        char const* folder;
        char const* name;
        char const* joined;
    };
    // An empty folder gives the bare name; "/" gives "/x"; quotes and trailing spaces in the
    // folder are kept as written.
    Case const cases[] = {
        {"/home/ana/Juegos", "cliente.tar.zst", "/home/ana/Juegos/cliente.tar.zst"},
        {"/home/ana/Juegos/", "cliente.tar.zst", "/home/ana/Juegos/cliente.tar.zst"},
        {"relativa", "Launcher.exe", "relativa/Launcher.exe"},
        {"", "Launcher.exe", "Launcher.exe"},
        {"/", "x", "/x"},
        {"/o'brien ", "x", "/o'brien /x"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(join_path(c.folder, c.name), c.joined) << c.folder;
}

} // namespace
} // namespace zy
