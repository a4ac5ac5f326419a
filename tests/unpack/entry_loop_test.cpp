/*
 * Drives the unpack phase through whole archives to check its entry loop. It covers the events
 * sent every fiftieth entry, progress held at 98, replacement of existing files, self hard links,
 * and the pause and abort flags. For the flag tests, SplitArchive feeds the archive through a
 * named pipe from a writer thread and holds back the second part. A test can then set flags while
 * the phase is known to be inside the big entry. The phase runs on its own thread, and outcome
 * collects its result.
 */
#include "pipeline/unpack/unpack_client_archive.h"
#include "tests/support/recording_event_sink.h"
#include "tests/support/temp_folder.h"
#include "tests/unpack/tar_fixture.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <zstd.h>

namespace zy::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr milliseconds short_poll{1};

std::optional<std::string> unpack(EventSink& events, InstallControlFlags const& flags,
                                  TempFolder const& base) {
    return unpack_client_archive(events, flags, short_poll, (base / "cliente.tar.zst").string(),
                                 (base / "cliente").string());
}

// Builds count one-byte members, for example stem "f" and count 2 give f1.txt and f2.txt.
std::string entries_named(std::string const& stem, int count) {
    std::string entries;
    for (int i = 1; i <= count; ++i)
        entries += file_member(fmt::format("{}{}.txt", stem, i), "x");
    return entries;
}

TEST(EntryLoop, ReportsEveryFiftiethEntryWithItsRecordedPathAndProgress) {
    TempFolder base;
    // Folders and passed-over entries count like any other.
    std::string const archive = link_member("datos/", '5', "") + entries_named("datos/f", 48) +
                                file_member("../fuera.txt", "x") + entries_named("./g", 50) +
                                tar_end();
    // The archive has 100 entries. Entry 50 is ../fuera.txt (1 folder, 48 files, then it), and
    // entry 100 is ./g50.txt. Each is reported with the path exactly as recorded.
    write_file(base / "cliente.tar.zst", zstd_compress(archive));
    RecordingEventSink events;
    InstallControlFlags flags;

    ASSERT_EQ(unpack(events, flags, base), std::nullopt);

    auto const recorded = events.events();
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_EQ(recorded[0].name, "fichero-extrayendo");
    EXPECT_EQ(recorded[0].payload(), "../fuera.txt");
    EXPECT_EQ(recorded[1].name, "install-progress");
    // Entry 50 gives 70 + 50 / 15000 × 28 = 70.0933…, so progress runs from 70 towards 98 over the
    // first 15000 entries.
    EXPECT_EQ(recorded[1].payload_json,
              R"json({"progress":70.09333333333333,"status":"DESCOMPRIMIENDO CLIENTE... )json"
              R"json(POR FAVOR ESPERE","speed":"DESCOMPRESIÓN ZSTANDARD ACTIVADA (MÁXIMA )json"
              R"json(VELOCIDAD)"})json");
    EXPECT_EQ(recorded[2].payload(), "./g50.txt");
    // Entry 100 gives 70 + 100 / 15000 × 28 ≈ 70.1867.
    EXPECT_DOUBLE_EQ(recorded[3].payload()["progress"].get<double>(), 70 + 100.0 / 15000 * 28);
}

TEST(EntryLoop, SendsNothingForFewerThanFiftyEntries) {
    TempFolder base;
    // 49 entries never reach the fiftieth, so no event of any kind is sent.
    write_file(base / "cliente.tar.zst", zstd_compress(entries_named("f", 49) + tar_end()));
    RecordingEventSink events;
    InstallControlFlags flags;
    ASSERT_EQ(unpack(events, flags, base), std::nullopt);
    EXPECT_TRUE(events.events().empty());
}

TEST(EntryLoop, ProgressStopsAtNinetyEightFromEntryFifteenThousandOn) {
    TempFolder base;
    std::string archive;
    // 15050 folder entries give 301 reports, one for every fifty entries.
    std::string const folder = link_member("d/", '5', "");
    for (int i = 0; i < 15050; ++i)
        archive += folder;
    write_file(base / "cliente.tar.zst", zstd_compress(archive + tar_end()));
    RecordingEventSink events;
    InstallControlFlags flags;
    ASSERT_EQ(unpack(events, flags, base), std::nullopt);

    auto const progress = events.events_named("install-progress");
    ASSERT_EQ(progress.size(), 301u);
    // progress[298] is entry 14950, still below the cap: 70 + 14950 / 15000 × 28 ≈ 97.9067.
    EXPECT_DOUBLE_EQ(progress[298].payload()["progress"].get<double>(), 70 + 14950.0 / 15000 * 28);
    // Entry 15000 gives exactly 98, and entry 15050 stays at 98 rather than going past it.
    EXPECT_EQ(progress[299].payload()["progress"].get<double>(), 98);
    EXPECT_EQ(progress[300].payload()["progress"].get<double>(), 98);
}

TEST(EntryLoop, ReplacesAnExistingFileInsteadOfWritingIntoIt) {
    TempFolder base;
    fs::create_directories(base / "cliente");
    write_file(base / "cliente" / "Main.exe", "viejo");
    // copia.exe shares Main.exe's data. If the phase wrote into the old file, copia.exe would also
    // read "nuevo".
    fs::create_hard_link(base / "cliente" / "Main.exe", base / "cliente" / "copia.exe");
    // Main.exe is made read-only, so the new content cannot rely on writing into it.
    fs::permissions(base / "cliente" / "Main.exe", fs::perms::owner_read);
    // The mode 0444 comes from the header. The second member's folders do not exist yet, so the
    // phase must create them.
    write_file(base / "cliente.tar.zst",
               zstd_compress(file_member("Main.exe", "nuevo", 0444) +
                             file_member("sin/carpeta/propia.txt", "dentro") + tar_end()));
    RecordingEventSink events;
    InstallControlFlags flags;
    ASSERT_EQ(unpack(events, flags, base), std::nullopt);

    EXPECT_EQ(read_file(base / "cliente" / "Main.exe"), "nuevo");
    EXPECT_EQ(read_file(base / "cliente" / "copia.exe"), "viejo");
    struct stat facts {};
    ASSERT_EQ(::stat((base / "cliente" / "Main.exe").c_str(), &facts), 0);
    // The modification time and the 0444 mode both come from the archive, not from the old file.
    EXPECT_EQ(facts.st_mtim.tv_sec, 1'700'000'000);
    EXPECT_EQ(facts.st_mode & 0777, 0444u);
    EXPECT_EQ(read_file(base / "cliente" / "sin" / "carpeta" / "propia.txt"), "dentro");
}

TEST(EntryLoop, AHardLinkToItselfKeepsTheFile) {
    TempFolder base;
    // a.txt links to itself by the same path, and b.txt names it through "./" and a doubled slash.
    // Neither link may lose a.txt's data.
    write_file(base / "cliente.tar.zst",
               zstd_compress(file_member("datos/a.txt", "uno") +
                             link_member("datos/a.txt", '1', "datos/a.txt") +
                             link_member("datos/b.txt", '1', "./datos//a.txt") + tar_end()));
    RecordingEventSink events;
    InstallControlFlags flags;
    ASSERT_EQ(unpack(events, flags, base), std::nullopt);
    EXPECT_EQ(read_file(base / "cliente" / "datos" / "a.txt"), "uno");
    EXPECT_EQ(read_file(base / "cliente" / "datos" / "b.txt"), "uno");
}

// Feeds the archive through a named pipe in two parts, so that the test knows the phase is in
// the middle of the big entry while it waits for the second part.
class SplitArchive {
  public:
    // 4 MiB, more than the 1 MiB of it sent in the first part.
    static constexpr std::size_t big_size = 4 << 20;

    explicit SplitArchive(TempFolder const& base) : m_base(base) {
        fs::create_directories(base / "cliente");
        // A FIFO stands in place of the archive. Opening it blocks each side until the other side
        // opens, and reads wait for the writer's data.
        EXPECT_EQ(::mkfifo((base / "cliente.tar.zst").c_str(), 0600), 0);
        m_big.resize(big_size);
        for (std::size_t i = 0; i < m_big.size(); ++i)
            m_big[i] = static_cast<char>((i * 2654435761u) >> 13);
        std::string const whole = file_member("antes.txt", "a") + file_member("grande.bin", m_big) +
                                  file_member("despues.txt", "d") + file_member("ultimo.txt", "u") +
                                  tar_end();
        // 3 × 512 covers, in tar's 512-byte blocks, antes.txt's header, its one data block and
        // grande.bin's header. 1 MiB of grande.bin's data follows, so the first part ends
        // mid-entry.
        std::size_t const cut = 3 * 512 + (1 << 20);
        // ZSTD_e_flush makes everything in the first part decodable as soon as it arrives. The
        // same context then continues the frame, and ZSTD_e_end closes it.
        m_first = compress_part(whole.substr(0, cut), ZSTD_e_flush);
        m_second = compress_part(whole.substr(cut), ZSTD_e_end);
        // Watches the target folder for new entries, so start can tell when grande.bin appears.
        m_inotify = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(m_inotify, (base / "cliente").c_str(), IN_CREATE);
    }

    ~SplitArchive() {
        ZSTD_freeCCtx(m_context);
        ::close(m_inotify);
    }

    std::string const& big() const { return m_big; }

    // Starts the phase and the writer; answers when the big file has been created and its
    // data is still on its way.
    void start(EventSink& events, InstallControlFlags const& flags) {
        // The phase thread stores its kernel thread id, so wait_until_pausing can read its current
        // system call from /proc.
        m_phase = std::async(std::launch::async, [this, &events, &flags] {
            m_phase_thread.store(static_cast<pid_t>(::syscall(SYS_gettid)));
            return unpack(events, flags, m_base);
        });
        m_writer = std::async(std::launch::async, [this] {
            // Blocks until the phase opens the FIFO for reading.
            int const pipe = ::open((m_base / "cliente.tar.zst").c_str(), O_WRONLY | O_CLOEXEC);
            write_all(pipe, m_first);
            // Holds the second part back until send_the_rest, which keeps the phase waiting inside
            // grande.bin.
            m_second_wanted.get_future().wait();
            write_all(pipe, m_second);
            ::close(pipe);
        });
        // Returns once grande.bin exists, when at most the first mebibyte of its data can have
        // arrived.
        wait_for_creation("grande.bin");
    }

    // Call it once per SplitArchive, because a second set_value on the promise throws.
    void send_the_rest() { m_second_wanted.set_value(); }

    // Answers once the phase thread sleeps: the only sleep in the phase is its pause wait.
    void wait_until_pausing() const {
        // The id is stored before grande.bin can exist, and start waits for that file, so the id
        // is never 0 here. The syscall file begins with the number of the call the thread is
        // blocked in, followed by a space. Matching on the number plus its space keeps, for
        // example, 35 from matching 350.
        std::string const path = fmt::format("/proc/self/task/{}/syscall", m_phase_thread.load());
        std::string const sleeping[] = {fmt::format("{} ", SYS_nanosleep),
                                        fmt::format("{} ", SYS_clock_nanosleep)};
        while (true) {
            std::string const state = read_file(path);
            for (std::string const& call : sleeping) {
                // rfind at position 0 acts as a starts-with test.
                if (state.rfind(call, 0) == 0)
                    return;
            }
            std::this_thread::yield();
        }
    }

    // Waits for the writer, then returns the phase's result. get rethrows anything either thread
    // threw.
    std::optional<std::string> outcome() {
        m_writer.get();
        return m_phase.get();
    }

  private:
    std::string compress_part(std::string_view part, ZSTD_EndDirective end) {
        // Sized past ZSTD_compressBound, so the single output buffer never fills.
        std::string out(ZSTD_compressBound(part.size()) + 1024, '\0');
        ZSTD_inBuffer input{part.data(), part.size(), 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        // With e_flush or e_end, a return of 0 means all input is consumed and flushed, so the
        // call repeats until then.
        while (ZSTD_compressStream2(m_context, &output, &input, end) != 0) {
        }
        out.resize(output.pos);
        return out;
    }

    // Stops early on an error or a zero-byte write, leaving the rest unsent.
    static void write_all(int fd, std::string const& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t const written = ::write(fd, data.data() + done, data.size() - done);
            if (written <= 0)
                return;
            done += static_cast<std::size_t>(written);
        }
    }

    void wait_for_creation(std::string const& name) const {
        // Aligned, so each event record can be read in place.
        alignas(inotify_event) char buffer[4096];
        while (true) {
            ssize_t const size = ::read(m_inotify, buffer, sizeof buffer);
            ASSERT_GT(size, 0);
            // Each record is a fixed header plus len name bytes, and one read may hold several
            // records.
            for (char* at = buffer; at < buffer + size;) {
                auto const* event = reinterpret_cast<inotify_event const*>(at);
                // len 0 means there is no name. The name is NUL-padded, so comparing it with the
                // std::string stops at its end.
                if (event->len > 0 && name == event->name)
                    return;
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    // Holds a reference, so the TempFolder must outlive this object.
    TempFolder const& m_base;
    std::string m_big;
    std::string m_first;
    std::string m_second;
    ZSTD_CCtx* m_context = ZSTD_createCCtx();
    int m_inotify = -1;
    // Atomic, because the phase thread writes it and the test thread reads it.
    std::atomic<pid_t> m_phase_thread{0};
    std::promise<void> m_second_wanted;
    std::future<std::optional<std::string>> m_phase;
    std::future<void> m_writer;
};

TEST(EntryLoop, AnAbortDuringABigEntryFinishesItFirst) {
    TempFolder base;
    SplitArchive archive(base);
    RecordingEventSink events;
    InstallControlFlags flags;
    archive.start(events, flags);
    // Set while the phase is blocked inside grande.bin's data.
    flags.abort_requested.store(true);
    archive.send_the_rest();

    // grande.bin is finished in full before the abort takes effect, and the next entry is never
    // started.
    EXPECT_EQ(archive.outcome(), "ABORTED");
    EXPECT_EQ(read_file(base / "cliente" / "grande.bin"), archive.big());
    EXPECT_FALSE(fs::exists(base / "cliente" / "despues.txt"));
}

TEST(EntryLoop, APauseHoldsTheNextEntryUntilResumed) {
    struct Case {
        char const* while_paused;
        bool abort;
        bool resume;
        std::optional<std::string> outcome;
        bool next_written;
        bool last_written;
    };
    // Resuming alone completes everything. Abort together with resume writes the held entry,
    // despues.txt, and stops before ultimo.txt. Abort while still paused writes nothing more.
    Case const cases[] = {
        {"resume", false, true, std::nullopt, true, true},
        {"abort and resume together", true, true, "ABORTED", true, false},
        {"abort while still paused", true, false, "ABORTED", false, false},
    };
    for (Case const& c : cases) {
        TempFolder base;
        SplitArchive archive(base);
        RecordingEventSink events;
        InstallControlFlags flags;
        archive.start(events, flags);
        flags.paused.store(true);
        archive.send_the_rest();
        // The phase reaches its pause wait only after grande.bin is done, so the check below sees
        // the next entry held back.
        archive.wait_until_pausing();
        // The entry in progress was finished; the next one waits.
        EXPECT_FALSE(fs::exists(base / "cliente" / "despues.txt")) << c.while_paused;

        // Abort is stored before the resume, so the phase never sees a resume without the abort
        // already set.
        if (c.abort)
            flags.abort_requested.store(true);
        if (c.resume)
            flags.paused.store(false);

        EXPECT_EQ(archive.outcome(), c.outcome) << c.while_paused;
        EXPECT_EQ(read_file(base / "cliente" / "grande.bin"), archive.big()) << c.while_paused;
        EXPECT_EQ(fs::exists(base / "cliente" / "despues.txt"), c.next_written) << c.while_paused;
        EXPECT_EQ(fs::exists(base / "cliente" / "ultimo.txt"), c.last_written) << c.while_paused;
    }
}

} // namespace
} // namespace zy::testing
