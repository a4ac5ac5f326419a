/*
 * Tests the tar reader and its field parsers on handmade archives. It covers long names, pax
 * records, the ustar prefix, octal and base-256 numbers, and pax time parsing. MemorySource feeds
 * the reader at most 77 bytes at a time, so headers and data cross read boundaries.
 */
#include "pipeline/unpack/pax_records.h"
#include "pipeline/unpack/tar_reader.h"
#include "tests/unpack/tar_fixture.h"

#include <gtest/gtest.h>

namespace zy {
namespace {

using testing::file_member;
using testing::gnu_long_name;
using testing::pax_header;
using testing::pax_record;
using testing::tar_end;
using testing::tar_member;
using testing::TarMember;

// Hands out the bytes in small uneven pieces, as a decoder would.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string bytes) : m_bytes(std::move(bytes)) {}
    SourceRead read(std::span<char> out) override {
        std::size_t const size =
            std::min({out.size(), m_bytes.size() - m_position, std::size_t{77}});
        std::copy_n(m_bytes.data() + m_position, size, out.data());
        m_position += size;
        return {size, {}};
    }

  private:
    std::string m_bytes;
    std::size_t m_position = 0;
};

// Reads the current entry's data through a 100-byte buffer until a read returns 0 bytes, failing
// the test on any read error.
std::string data_of(TarReader& reader) {
    std::string data;
    char buffer[100];
    while (true) {
        SourceRead read = reader.read_data(buffer);
        EXPECT_FALSE(read.failed()) << read.error;
        if (read.size == 0)
            return data;
        data.append(buffer, read.size);
    }
}

TEST(TarReader, AppliesLongNamesAndPaxRecordsToTheNextEntryOnly) {
    std::string const long_name(300, 'n');
    // The long name belongs to "short", and the pax path and time belong to "ignored"; "plain"
    // must come out with neither.
    MemorySource source(
        gnu_long_name(long_name) + file_member("short", "uno") +
        pax_header(pax_record("path", "pax/ruta") + pax_record("mtime", "1700000001.25")) +
        file_member("ignored", "dos") + file_member("plain") + tar_end());
    TarReader reader(source);

    NextEntry first = reader.next_entry();
    ASSERT_TRUE(first.entry) << first.error;
    EXPECT_EQ(first.entry->path, long_name);
    EXPECT_EQ(data_of(reader), "uno");

    NextEntry second = reader.next_entry();
    ASSERT_TRUE(second.entry) << second.error;
    EXPECT_EQ(second.entry->path, "pax/ruta");
    EXPECT_EQ(second.entry->mtime_seconds, 1'700'000'001);
    // The pax time 1700000001.25 splits into whole seconds and a quarter second in nanoseconds.
    EXPECT_EQ(second.entry->mtime_nanoseconds, 250'000'000u);

    // The second entry's data was left unread; the reader passes over it.
    NextEntry third = reader.next_entry();
    ASSERT_TRUE(third.entry) << third.error;
    EXPECT_EQ(third.entry->path, "plain");
    EXPECT_EQ(third.entry->mtime_nanoseconds, 0u);

    NextEntry end = reader.next_entry();
    // The end blocks give no entry and an empty error, which tells a clean end apart from a
    // failure.
    EXPECT_FALSE(end.entry);
    EXPECT_EQ(end.error, "");
}

TEST(TarReader, JoinsTheUstarPrefixButNotWhatGnuHeadersKeepInItsPlace) {
    std::string ustar = file_member("file");
    TarMember gnu_member;
    gnu_member.name = "file";
    gnu_member.style = testing::HeaderStyle::gnu;
    std::string gnu = tar_member(gnu_member);
    // Offset 345 starts the ustar prefix field; the edit changes the header, so the checksum is
    // computed again before reading.
    ustar.replace(345, 6, "prefix");
    gnu.replace(345, 6, "prefix");
    MemorySource source(testing::rechecksummed(ustar) + testing::rechecksummed(gnu) + tar_end());
    TarReader reader(source);
    EXPECT_EQ(reader.next_entry().entry->path, "prefix/file");
    EXPECT_EQ(reader.next_entry().entry->path, "file");
}

TEST(TarReader, ReadsNumbersInOctalAndInBase256) {
    struct Case {
        std::string field;
        std::optional<std::int64_t> value;
    };
    // With the top bit set, a 1 in the eighth of twelve bytes is 2 to the 32nd, and all ones
    // ending in fe is -2. A 1 in the second byte, or twenty-two octal digits, exceeds 64 bits.
    Case const cases[] = {
        {std::string("0000644\0", 8), 0644},
        {"  755 \0", 0755},
        {std::string("\0\0\0\0\0\0\0\0", 8), 0},
        {"12a", std::nullopt},
        {std::string("\x80\0\0\0\0\0\0\x01\0\0\0\0", 12), 0x100000000LL},
        {std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xfe", 12), -2},
        {std::string("\x80\x01\0\0\0\0\0\0\0\0\0\0", 12), std::nullopt},
        {"7777777777777777777777", std::nullopt},
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_numeric_field(c.field), c.value) << c.field;
}

TEST(TarReader, SplitsPaxRecordsAndRefusesMalformedOnes) {
    auto records = parse_pax_records("16 path=a/b/c.d\n12 size=100\n");
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].key, "path");
    EXPECT_EQ((*records)[0].value, "a/b/c.d");
    EXPECT_EQ((*records)[1].value, "100");
    // Each malformed record breaks a rule: a length that disagrees with the record, no "=", or a
    // zero or non-digit length.
    for (char const* malformed : {"99 path=x\n", "9 pathx\n\n", "0 \n", "x path=y\n", "3 \n"})
        EXPECT_FALSE(parse_pax_records(malformed)) << malformed;
    // -1.5 is -2 seconds plus half a second, so nanoseconds stay non-negative.
    EXPECT_EQ(parse_pax_time("-1.5")->seconds, -2);
    EXPECT_EQ(parse_pax_time("-1.5")->nanoseconds, 500'000'000u);
    EXPECT_FALSE(parse_pax_time("1.x"));
}

} // namespace
} // namespace zy
