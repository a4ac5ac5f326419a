/*
 * Builds handmade archives that try to write outside the target folder through absolute paths,
 * drive letters, parent components, symlinks and hard links, some with links already planted on
 * disk. It checks that the phase skips them. Each case gets a fresh Scene. The sentinel folder
 * beside the target must list the same before and after, and the base folder may hold only the
 * target, the sentinel and the archive. A plain file after the hostile entries must still be
 * extracted.
 */
#include "tests/support/temp_folder.h"
#include "tests/unpack/tar_fixture.h"
#include "tests/unpack/tree_listing.h"

#include <functional>
#include <gtest/gtest.h>

namespace zy::testing {
namespace {

namespace fs = std::filesystem;

// A target folder with a sentinel folder beside it that no archive may touch.
struct Scene {
    // base must come first: target and sentinel are built from it in declaration order.
    TempFolder base;
    fs::path target = base / "cliente";
    fs::path sentinel = base / "centinela";
    // The sentinel path as text, for cases that need an absolute path to it.
    std::string sentinel_text = sentinel.string();

    Scene() {
        fs::create_directories(target);
        fs::create_directories(sentinel / "sub");
        write_file(sentinel / "victima.txt", "original");
    }
};

struct HostileCase {
    char const* attack;
    // Builds the hostile members for a scene; it may plant links on disk first, so it runs before
    // the archive is assembled.
    std::function<std::string(Scene&)> entries;
};

std::vector<HostileCase> hostile_cases() {
    return {
        {"absolute path", [](Scene& s) { return file_member(s.sentinel_text + "/pwned", "x"); }},
        {"absolute path to an existing file",
         [](Scene& s) { return file_member(s.sentinel_text + "/victima.txt", "x"); }},
        {"leading backslash", [](Scene&) { return file_member("\\centinela\\pwned", "x"); }},
        {"drive letter", [](Scene&) { return file_member("C:..\\centinela\\pwned", "x"); }},
        {"parent component", [](Scene&) { return file_member("../centinela/pwned", "x"); }},
        {"parent component deeper in",
         [](Scene&) { return file_member("a/../../centinela/victima.txt", "x"); }},
        {"parent component with backslashes",
         [](Scene&) { return file_member("..\\centinela\\pwned", "x"); }},
        {"folder entry outside",
         [](Scene&) { return link_member("../centinela/nueva/", '5', ""); }},
        {"relative symlink outside, then a file through it",
         [](Scene&) {
             return link_member("fuga", '2', "../centinela") + file_member("fuga/pwned", "x");
         }},
        {"absolute symlink outside, then a file through it",
         [](Scene& s) {
             return link_member("fuga", '2', s.sentinel_text) + file_member("fuga/pwned", "x");
         }},
        {"symlink to an outside file, then a file in its place",
         [](Scene&) {
             return link_member("fuga", '2', "../centinela/victima.txt") + file_member("fuga", "x");
         }},
        {"symlink that climbs out through another link",
         [](Scene&) {
             // Each link looks harmless from its own folder. But d/x resolves to the target folder
             // itself, so d/x/y really sits at the target's top, and its ".." then points at the
             // base folder.
             return link_member("d/x", '2', "..") + link_member("d/x/y", '2', "..") +
                    file_member("y/centinela/pwned", "x");
         }},
        {"symlink whose harmless-looking target passes a link",
         [](Scene&) {
             // Lexically, arriba/../.. taken from d ends at the target folder. But arriba already
             // is the target folder, so following it ends one level higher, in the base folder.
             return link_member("d/arriba", '2', "..") +
                    link_member("d/fuga", '2', "arriba/../..") + file_member("d/fuga/pwned", "x");
         }},
        {"symlink on disk leading outside, then a file through it",
         [](Scene& s) {
             // The link exists on disk before unpacking; the archive's own paths are clean and
             // escape only by following it.
             fs::create_directory_symlink(s.sentinel, s.target / "previo");
             return file_member("previo/pwned", "x") + file_member("previo/victima.txt", "x");
         }},
        {"symlink on disk leading outside, then a folder, a link and a hard link through it",
         [](Scene& s) {
             fs::create_directory_symlink(s.sentinel, s.target / "previo");
             return link_member("previo/nueva/", '5', "") +
                    link_member("previo/atajo", '2', "victima.txt") +
                    file_member("dentro.txt", "x") +
                    link_member("previo/enlace", '1', "dentro.txt");
         }},
        {"symlink on disk at the destination of a file",
         [](Scene& s) {
             fs::create_symlink(s.sentinel / "victima.txt", s.target / "victima.txt");
             return file_member("victima.txt", "x");
         }},
        {"hard link to an outside file",
         [](Scene&) {
             return link_member("enlace", '1', "../centinela/victima.txt") +
                    file_member("enlace", "x");
         }},
        {"hard link to an absolute path",
         [](Scene& s) {
             return link_member("enlace", '1', s.sentinel_text + "/victima.txt") +
                    file_member("enlace", "x");
         }},
        {"hard link through a symlink on disk",
         [](Scene& s) {
             fs::create_directory_symlink(s.sentinel, s.target / "previo");
             return link_member("enlace", '1', "previo/victima.txt") + file_member("enlace", "x");
         }},
    };
}

TEST(HostileArchives, LeaveEverythingOutsideTheTargetFolderAlone) {
    for (HostileCase const& c : hostile_cases()) {
        Scene scene;
        std::string const archive =
            c.entries(scene) + file_member("despues.txt", "sigue") + tar_end();
        // Folder times are listed too, so an entry created and removed again inside the sentinel
        // also changes the listing.
        std::string const sentinel_before = list_tree(scene.sentinel, FolderTimes::listed);

        // The phase must report no error: hostile entries are skipped, not fatal.
        EXPECT_EQ(
            unpack_bytes(zstd_compress(archive), scene.base / "cliente.tar.zst", scene.target),
            std::nullopt)
            << c.attack;

        EXPECT_EQ(list_tree(scene.sentinel, FolderTimes::listed), sentinel_before) << c.attack;
        std::vector<std::string> beside;
        for (auto const& item : fs::directory_iterator(scene.base.path()))
            beside.push_back(item.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"centinela", "cliente", "cliente.tar.zst"}))
            << c.attack;
        // Skipped entries do not stop the phase.
        EXPECT_EQ(read_file(scene.target / "despues.txt"), "sigue") << c.attack;
        // recursive_directory_iterator does not follow directory symlinks by default, so the
        // planted links into the sentinel are not walked.
        for (auto const& item : fs::recursive_directory_iterator(scene.target)) {
            if (!item.is_symlink())
                continue;
            // No link made from the archive may lead out of the folder.
            auto const resolved = fs::weakly_canonical(item.path());
            auto const target = fs::canonical(scene.target);
            bool const inside = resolved.string().rfind(target.string(), 0) == 0;
            // Links planted by the cases themselves are exempt; they lead outside on purpose.
            bool const planted =
                item.path().filename() == "previo" || item.path() == scene.target / "victima.txt";
            EXPECT_TRUE(inside || planted) << c.attack << ": " << item.path();
        }
    }
}

} // namespace
} // namespace zy::testing
