/*
 * Runs one fuzz input through the real unpacking phase and aborts the process if anything outside
 * the target folder changed. A single static Scratch folder holds the archive, the target folder
 * and a sentinel file for the whole process. Each call clears the target, writes the input as a
 * Zstandard archive and unpacks it. It then checks the names in the scratch folder and the
 * sentinel's content.
 */
#include "tests/unpack/fuzz/unpack_one_input.h"

#include "core/event_sink.h"
#include "host/install_control_flags.h"
#include "pipeline/unpack/unpack_client_archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>
#include <zstd.h>

namespace zy::testing {

namespace {

namespace fs = std::filesystem;

// The Zstandard frame magic; input that already starts with it is used as the archive unchanged.
constexpr std::uint8_t zstd_magic[] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr int compression_level = 1;
constexpr char sentinel_text[] = "nadie me toca";

class DiscardingSink final : public EventSink {
  public:
    void emit(std::string_view, std::string) override {}
};

// One scratch folder for the whole run: the archive, the target folder and a sentinel.
struct Scratch {
    fs::path base;
    fs::path target;
    fs::path archive;
    fs::path sentinel;

    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "zy-fuzz-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern becomes the real folder name; without a
        // folder no check is possible, hence the abort.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        base = pattern;
        target = base / "cliente";
        archive = base / "cliente.tar.zst";
        sentinel = base / "centinela.txt";
        // Written once per process; nothing_escaped requires exactly this text after every input.
        std::ofstream(sentinel) << sentinel_text;
    }

    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

std::string compressed(std::span<std::uint8_t const> input) {
    bool const already = input.size() >= sizeof zstd_magic &&
                         std::equal(std::begin(zstd_magic), std::end(zstd_magic), input.begin());
    if (already)
        return {reinterpret_cast<char const*>(input.data()), input.size()};
    // ZSTD_compressBound is the worst-case size, so compression into out cannot run short; out is
    // then cut to the real size.
    std::string out(ZSTD_compressBound(input.size()), '\0');
    std::size_t const size =
        ZSTD_compress(out.data(), out.size(), input.data(), input.size(), compression_level);
    if (ZSTD_isError(size))
        std::abort();
    out.resize(size);
    return out;
}

void remove_target(fs::path const& target) {
    std::error_code ignored;
    fs::remove_all(target, ignored);
}

// Only the target folder, the archive and the untouched sentinel may be there.
bool nothing_escaped(Scratch const& scratch) {
    std::vector<std::string> names;
    for (auto const& item : fs::directory_iterator(scratch.base))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> const expected{"centinela.txt", "cliente", "cliente.tar.zst"};
    std::ifstream sentinel(scratch.sentinel);
    std::string const content{std::istreambuf_iterator<char>(sentinel), {}};
    // The target folder may be missing when the phase failed before creating it, so both listings
    // are accepted.
    bool const names_alike =
        names == expected || names == std::vector<std::string>{"centinela.txt", "cliente.tar.zst"};
    return names_alike && content == sentinel_text && !fs::is_symlink(scratch.sentinel);
}

} // namespace

void unpack_one_input(std::span<std::uint8_t const> input) {
    static Scratch const scratch;
    // Clears whatever a previous input left, so each input starts from an absent target.
    remove_target(scratch.target);
    std::string const archive = compressed(input);
    std::ofstream(scratch.archive, std::ios::binary | std::ios::trunc)
        .write(archive.data(), static_cast<std::streamsize>(archive.size()));

    DiscardingSink events;
    InstallControlFlags flags;
    unpack_client_archive(events, flags, std::chrono::milliseconds(1), scratch.archive.string(),
                          scratch.target.string());
    // Aborting makes the fuzzer record this input as a crash.
    if (!nothing_escaped(scratch))
        std::abort();
    remove_target(scratch.target);
}

} // namespace zy::testing
