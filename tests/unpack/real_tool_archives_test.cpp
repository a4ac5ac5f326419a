/*
 * Archives a small tree with real tools and compares what the phase unpacks with what GNU tar
 * itself extracts. The tools are GNU tar in several formats, bsdtar, and a Zstandard stream made
 * of several frames. The tree holds every entry kind the reader must handle: executable and
 * read-only files, hard and symbolic links, non-ASCII names, a path too long for a plain header, a
 * sparse file and fractional times. For formats that store holes, it also checks that the holes
 * stay holes.
 */
#include "tests/support/temp_folder.h"
#include "tests/unpack/tar_fixture.h"
#include "tests/unpack/tree_listing.h"

#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zy::testing {
namespace {

namespace fs = std::filesystem;

// 95 plus 94 characters make a path longer than the 100-byte name field, so archives need a
// long-name record, a prefix or pax.
std::string const long_folder(95, 'l');
std::string const long_file = std::string(90, 'n') + ".txt";
// 5 MiB (5,242,880 bytes), with data only at offsets 0 and 3,000,000; the rest is holes.
constexpr off_t sparse_size = 5 << 20;

void set_mtime(fs::path const& path, std::int64_t seconds, long nanoseconds) {
    // Access and modification times are set alike; AT_SYMLINK_NOFOLLOW stamps links themselves,
    // not what they point to.
    timespec const times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void write_at(int fd, off_t offset, std::string_view data) {
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), offset), static_cast<ssize_t>(data.size()));
}

// A small client-like tree with every kind of entry the archives must carry.
void make_source_tree(fs::path const& src) {
    fs::create_directories(src / "datos" / "sub");
    fs::create_directories(src / "mapas");
    fs::create_directories(src / long_folder);
    write_file(src / "Launcher.exe", "#!/bin/sh\necho hola\n");
    fs::permissions(src / "Launcher.exe", fs::perms(0755));
    std::string noise(200000, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 11);
    write_file(src / "datos" / "sub" / "b.bin", noise);
    write_file(src / "datos" / "a.txt", "uno\n");
    fs::create_hard_link(src / "datos" / "a.txt", src / "datos" / "a-enlace.txt");
    fs::create_symlink("datos/a.txt", src / "atajo");
    fs::create_directory_symlink("datos", src / "enlace_carpeta");
    write_file(src / "leeme.txt", "solo lectura\n");
    fs::permissions(src / "leeme.txt", fs::perms(0444));
    write_file(src / "mapas" / "montaña_ñ.dat", "ñandú\n");
    write_file(src / long_folder / long_file, "largo\n");
    int const fd = ::open((src / "disperso.img").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, sparse_size), 0);
    write_at(fd, 0, "inicio");
    write_at(fd, 3'000'000, "medio");
    ::close(fd);
    // Times with a fraction of a second, which only pax archives keep.
    std::int64_t second = 1'683'000'000;
    // Each entry is one second later than the one before and half a second past the whole second.
    for (auto const& item : fs::recursive_directory_iterator(src))
        set_mtime(item.path(), ++second, 500'000'000);
}

struct ToolCase {
    char const* made_by;
    // Run in the scratch folder, with the tree in "src"; leaves "archive.tar.zst".
    std::string command;
    bool stores_holes = false;
};

std::vector<ToolCase> tool_cases() {
    // The v7 format cannot carry the long path, so that case leaves the long folder out.
    std::string const no_long_names = fmt::format("--exclude=./{}", long_folder);
    // In the last case the cuts fall at offsets 1,000 and 100,000. tail -c +1001 starts at offset
    // 1,000 and head -c 99000 stops at 100,000, so the three frames join back into the whole tar
    // with nothing lost or repeated.
    return {
        {"GNU tar, gnu format", "tar --format=gnu -C src -cf - . | zstd -q -o archive.tar.zst"},
        {"GNU tar, gnu format, sparse",
         "tar --format=gnu --sparse -C src -cf - . | zstd -q -o archive.tar.zst", true},
        {"GNU tar, pax format", "tar --format=pax -C src -cf - . | zstd -q -o archive.tar.zst"},
        {"GNU tar, pax format, sparse 1.0",
         "tar --format=pax --sparse -C src -cf - . | zstd -q -o archive.tar.zst", true},
        {"GNU tar, pax format, sparse 0.1",
         "tar --format=pax --sparse --sparse-version=0.1 -C src -cf - . | "
         "zstd -q -o archive.tar.zst",
         true},
        {"GNU tar, ustar format", "tar --format=ustar -C src -cf - . | zstd -q -o archive.tar.zst"},
        {"GNU tar, v7 format",
         fmt::format("tar --format=v7 {} -C src -cf - . | zstd -q -o archive.tar.zst",
                     no_long_names)},
        // bsdtar finds the holes by itself.
        {"bsdtar", "bsdtar -cf - -C src . | zstd -q -o archive.tar.zst", true},
        {"bsdtar, gnutar format",
         "bsdtar --format=gnutar -cf - -C src . | zstd -q -o archive.tar.zst"},
        {"files without their folders",
         "tar -C src -cf - --no-recursion datos/sub/b.bin mapas/montaña_ñ.dat leeme.txt | "
         "zstd -q -o archive.tar.zst"},
        {"several Zstandard frames, split inside a header and inside data",
         "tar --format=gnu -C src -cf whole.tar . && "
         "head -c 1000 whole.tar | zstd -q > p1.zst && "
         "tail -c +1001 whole.tar | head -c 99000 | zstd -q > p2.zst && "
         "tail -c +100001 whole.tar | zstd -q --check > p3.zst && "
         "cat p1.zst p2.zst p3.zst > archive.tar.zst"},
    };
}

void run_in(fs::path const& folder, std::string const& command) {
    // The folder is single-quoted so the command still runs there when the path holds spaces.
    std::string const line = fmt::format("cd '{}' && {}", folder.string(), command);
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

TEST(RealToolArchives, UnpackToTheSameTreeGnuTarExtracts) {
    for (ToolCase const& c : tool_cases()) {
        TempFolder scratch;
        make_source_tree(scratch / "src");
        run_in(scratch.path(), c.command);
        fs::create_directories(scratch / "expected");
        // -p keeps archived permissions, so the reference tree carries the modes the phase must
        // reproduce.
        run_in(scratch.path(), "tar -I zstd -xpf archive.tar.zst -C expected");

        std::string const archive = read_file(scratch / "archive.tar.zst");
        ASSERT_EQ(unpack_bytes(archive, scratch / "copy.tar.zst", scratch / "ours"), std::nullopt)
            << c.made_by;

        // Folder times are left out on both sides; entry kinds, modes, link counts, file times and
        // contents must all agree.
        EXPECT_EQ(list_tree(scratch / "ours", FolderTimes::left_out),
                  list_tree(scratch / "expected", FolderTimes::left_out))
            << c.made_by;
        if (c.stores_holes) {
            struct stat facts {};
            ASSERT_EQ(::stat((scratch / "ours" / "disperso.img").c_str(), &facts), 0);
            EXPECT_EQ(facts.st_size, sparse_size);
            // st_blocks counts 512-byte units; with holes kept, far less than half of the 5 MiB
            // may be allocated.
            EXPECT_LT(facts.st_blocks * 512, sparse_size / 2) << "the holes were written out";
        }
    }
}

} // namespace
} // namespace zy::testing
