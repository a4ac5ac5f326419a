/*
 * Feeds malformed compressed tar archives to the unpacker and compares its error text with exact
 * messages. The case's target folder is substituted into each expected message. Each case builds
 * its bytes with the tar fixture helpers, and some also use the zstd command-line tool in a
 * scratch folder. The later tests fix where a good archive ends: at a zero block, at the frame
 * that holds the end marker, or at a stream that stops where a header would begin.
 */
#include "pipeline/unpack/unpack_client_archive.h"
#include "tests/support/recording_event_sink.h"
#include "tests/support/temp_folder.h"
#include "tests/unpack/tar_fixture.h"

#include <cstdlib>
#include <fmt/format.h>
#include <functional>
#include <gtest/gtest.h>

namespace zy::testing {
namespace {

// Runs a shell command in `folder`; the standard tools make some of the broken archives.
void run_in(std::filesystem::path const& folder, std::string const& command) {
    // Both steps run in one shell, so the cd applies to the command. A non-zero exit status fails
    // with the full line shown.
    std::string const line = fmt::format("cd '{}' && {}", folder.string(), command);
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

std::string random_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        // Each byte comes from bits 16 to 23 of the next state, so a given seed always gives the
        // same bytes.
        seed = seed * 1103515245 + 12345;
        byte = static_cast<char>(seed >> 16);
    }
    return bytes;
}

std::string one_file_archive() {
    return file_member("a.txt", "contenido") + tar_end();
}

struct BrokenCase {
    char const* what;
    // Makes the compressed archive; may use the tools in the scratch folder it is given.
    std::function<std::string(std::filesystem::path const&)> archive;
    // {target} stands for the target folder.
    char const* failure;
};

// Keeps the first size bytes. A larger size would pad with zero bytes instead.
std::string cut(std::string bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<BrokenCase> broken_cases() {
    return {
        {"not Zstandard", [](auto&) { return std::string("esto no es un archivo zstd"); },
         "Unknown frame descriptor"},
        {"empty file", [](auto&) { return std::string(); }, "incomplete frame"},
        {"compressed file cut inside a header",
         [](auto&) {
             std::string whole = zstd_compress(one_file_archive());
             // Half of the compressed bytes ends the zstd frame early, before the decoder has a
             // whole frame.
             return cut(whole, whole.size() / 2);
         },
         "incomplete frame"},
        {"decompressed stream cut inside a header",
         [](auto&) { return zstd_compress(cut(one_file_archive(), 512 + 512 + 100)); },
         "failed to read entire block"},
        {"cut inside a file's data",
         [](auto&) {
             // Cutting the member at 3000 bytes ends the stream inside its 10000 bytes of 'x'. No
             // end marker follows.
             std::string member = file_member("big.bin", std::string(10000, 'x'));
             return zstd_compress(cut(member, 3000));
         },
         "failed to unpack `big.bin` into `{target}/big.bin`"},
        {"header checksum wrong",
         [](auto&) {
             std::string archive = one_file_archive();
             // The first header byte starts the name "a.txt". Changing it without recomputing
             // leaves the stored checksum wrong.
             archive[0] = 'b';
             return zstd_compress(archive);
         },
         "archive header checksum mismatch"},
        {"window too large",
         [](std::filesystem::path const& scratch) {
             write_file(scratch / "a.tar", one_file_archive());
             // Piping through cat hides the input size from zstd. The frame therefore keeps the
             // 2^31-byte window that --long=31 asks for, rather than a window shrunk to the tiny
             // input.
             run_in(scratch, "cat a.tar | zstd -q --long=31 -c > a.tar.zst");
             return read_file(scratch / "a.tar.zst");
         },
         "Frame requires too much memory for decoding"},
        {"damaged frame with a checksum",
         [](std::filesystem::path const& scratch) {
             // Seeded pseudo-random data does not compress, so zstd keeps it as stored blocks.
             std::string archive = file_member("r.bin", random_bytes(20000, 7)) + tar_end();
             write_file(scratch / "a.tar", archive);
             // --check adds a content checksum to the frame, and that checksum is what reveals the
             // flipped byte.
             run_in(scratch, "zstd -q --check a.tar -o a.tar.zst");
             std::string compressed = read_file(scratch / "a.tar.zst");
             // Inside the stored (incompressible) data, so only the checksum can tell.
             compressed[5000] = static_cast<char>(compressed[5000] ^ 0xff);
             return compressed;
         },
         "Restored data doesn't match checksum"},
        {"long name at the very end",
         [](auto&) { return zstd_compress(gnu_long_name("huérfano") + tar_end()); },
         "members found describing a future member but no future member found"},
        {"two long names",
         [](auto&) {
             // Two long-name entries in a row, both before the same single member.
             return zstd_compress(gnu_long_name("uno") + gnu_long_name("dos") + file_member("x") +
                                  tar_end());
         },
         "two long name entries describing the same member"},
        {"two pax records",
         [](auto&) {
             // The same clash, made by two pax headers that each set path.
             return zstd_compress(pax_header(pax_record("path", "uno")) +
                                  pax_header(pax_record("path", "dos")) + file_member("x") +
                                  tar_end());
         },
         "two pax extensions entries describing the same member"},
        {"non-UTF-8 name",
         [](auto&) { return zstd_compress(file_member("caf\xe9.txt") + tar_end()); },
         "only Unicode paths are supported on Windows: caf\xEF\xBF\xBD.txt"},
        {"hard link without a link name",
         [](auto&) { return zstd_compress(link_member("enlace", '1', "") + tar_end()); },
         "hard link listed for enlace but no link name found"},
        {"symbolic link with an empty target",
         [](auto&) { return zstd_compress(link_member("atajo", '2', "") + tar_end()); },
         "symlink destination for atajo is empty"},
        {"hard link to a missing file",
         [](auto&) { return zstd_compress(link_member("enlace", '1', "falta") + tar_end()); },
         "No such file or directory (os error 2) when hard linking {target}/falta to "
         "{target}/enlace"},
    };
}

TEST(BrokenArchives, FailWithTheirExactText) {
    for (BrokenCase const& c : broken_cases()) {
        // A fresh scratch folder for each case, so no case sees another's files.
        TempFolder scratch;
        std::filesystem::path const target = scratch / "cliente";
        std::string const archive = c.archive(scratch.path());
        // A failure text may contain {target}, which is filled here with this case's target path.
        // Texts without it pass through unchanged.
        std::string const expected =
            fmt::format(fmt::runtime(c.failure), fmt::arg("target", target.string()));
        EXPECT_EQ(unpack_bytes(archive, scratch / "cliente.tar.zst", target), expected) << c.what;
    }
}

TEST(BrokenArchives, AMissingArchiveFailsWithTheSystemsText) {
    TempFolder scratch;
    RecordingEventSink events;
    InstallControlFlags flags;
    // The archive path names nothing in the fresh folder, so opening it fails and the system's own
    // message comes back as the result.
    EXPECT_EQ(unpack_client_archive(events, flags, std::chrono::milliseconds(1),
                                    (scratch / "falta.tar.zst").string(), scratch.str()),
              "No such file or directory (os error 2)");
}

TEST(BrokenArchives, AZeroBlockEndsTheArchiveWhateverFollowsIt) {
    TempFolder scratch;
    // A 512-byte zero block follows a.txt. The junk and b.txt after it must never be read, so
    // b.txt is never written.
    std::string const archive = file_member("a.txt", "uno") + std::string(512, '\0') +
                                "basura que nunca se lee" + file_member("b.txt");
    EXPECT_EQ(
        unpack_bytes(zstd_compress(archive), scratch / "cliente.tar.zst", scratch / "cliente"),
        std::nullopt);
    EXPECT_EQ(read_file(scratch / "cliente" / "a.txt"), "uno");
    EXPECT_FALSE(std::filesystem::exists(scratch / "cliente" / "b.txt"));
}

TEST(BrokenArchives, WhatFollowsTheFrameThatHoldsTheArchivesEndIsNeverDecoded) {
    TempFolder scratch;
    // 300000 bytes of 'a' and no end marker in the first frame, so reading must cross into the
    // second frame to reach b.txt and the end.
    std::string const first = zstd_compress(file_member("a.txt", std::string(300000, 'a')));
    std::string const last = zstd_compress(file_member("b.txt", "b") + tar_end());
    // Junk after the last frame would fail to decode if the unpacker read past the end marker.
    std::string const junk = "esto no es zstd";
    EXPECT_EQ(unpack_bytes(first + last + junk, scratch / "cliente.tar.zst", scratch / "cliente"),
              std::nullopt);
    EXPECT_EQ(read_file(scratch / "cliente" / "b.txt"), "b");
}

TEST(BrokenArchives, AStreamEndingWhereAHeaderWouldBeginEndsTheArchive) {
    TempFolder scratch;
    // No end marker: the decompressed stream stops exactly where the next header would begin.
    std::string const archive = file_member("a.txt", "uno");
    EXPECT_EQ(
        unpack_bytes(zstd_compress(archive), scratch / "cliente.tar.zst", scratch / "cliente"),
        std::nullopt);
    EXPECT_EQ(read_file(scratch / "cliente" / "a.txt"), "uno");
}

} // namespace
} // namespace zy::testing
