/*
 * Tests RunJournal, which queues entries in memory and writes them to a log file as Windows-1252
 * lines. Each line holds five tab-separated fields (time, kind word, subject, OK or FALHA, detail)
 * and ends with CR LF. The cases cover the line format, appending after open and an observer heard
 * on every record. They also cover rotation into numbered older files under JournalLimits, write
 * failures told through takeFailure only once they persist, retries with no new entry, and
 * recovery from full disks and locked files. A FakeClock fixes each line's time, and
 * readLastPublications and journalFileName are checked against hand-written files and program
 * paths.
 */
#include "monitor/run_journal.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/mount.h>
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/file_descriptor.h"
#include "common/platform_files.h"
#include "common/ptbr_format.h"
#include "common/utf8_path.h"
#include "support/fake_clock.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"
#ifdef __linux__
#include "support/small_disk.h"
#endif

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The platform's own separator, so the program paths in the journal-name test look native.
const std::string kSeparator(1, static_cast<char>(fs::path::preferred_separator));
// Every told write failure starts with this text, followed by the file's path, a colon, a space
// and the reason.
const std::string kFailurePrefix = "Não foi possível gravar o diário de execução ";

// The line that record({JournalKind::Message, "monitor", true, detail}) writes at that time.
std::string messageLine(const std::string& detail, const std::string& time = "2026-12-10 09:30:00") {
    // The default time is where a fresh FakeClock stands; cases that move the clock pass their
    // time in.
    return time + "\tMENSAGEM\tmonitor\tOK\t" + detail + "\r\n";
}

// One readable line per report, so that a mismatch shows which report and which field.
std::vector<std::string> described(const std::map<std::string, JournalOutcome>& outcomes) {
    std::vector<std::string> lines;
    // The map is ordered by subject, so the lines come out in subject order whatever order the
    // files held them in.
    for (const auto& [subject, outcome] : outcomes) {
        lines.push_back(subject + " | " + (outcome.ok ? "OK" : "FALHA") + " | " + outcome.detail + " | " +
                        formatDefaultDateTime(outcome.time));
    }
    return lines;
}

TEST(RunJournal, EachEntryIsOneWindows1252LineWithCrLfAndFieldsThatCannotBreakIt) {
    struct Case {
        DateTime time;
        JournalEntry entry;
        std::string bytes;
    };
    // The second case shows milliseconds dropped (999 ms still prints :59) and each tab, CR and LF
    // in the detail turned into one space, so CR LF gives two. The fourth shows a CR in the
    // subject replaced likewise and a character outside Windows-1252 written as '?'. An empty
    // detail still leaves its tab before CR LF.
    const Case cases[] = {
        {makeDateTime(2026, 3, 7, 8, 5, 9),
         {JournalKind::Start, "/erp/velmoraMonitorPublicacao", true, "versão 2.1"},
         "2026-03-07 08:05:09\tINICIO\t/erp/velmoraMonitorPublicacao\tOK\tvers\xE3o 2.1\r\n"},
        {makeDateTime(2026, 12, 31, 23, 59, 59, 999),
         {JournalKind::Publication, "Relatório de Vendas", false, "tempo\tesgotado\r\nno servidor\n"},
         "2026-12-31 23:59:59\tPUBLICACAO\tRelat\xF3rio de Vendas\tFALHA\ttempo esgotado  no servidor \r\n"},
        {makeDateTime(2027, 1, 1),
         {JournalKind::Reminder, "cliente@exemplo.com.br", true, ""},
         "2027-01-01 00:00:00\tLEMBRETE\tcliente@exemplo.com.br\tOK\t\r\n"},
        {makeDateTime(2027, 1, 1, 0, 0, 1),
         {JournalKind::Survey, "pesquisa\r2026.csv", true, "enviado ✓"},
         "2027-01-01 00:00:01\tPESQUISA\tpesquisa 2026.csv\tOK\tenviado ?\r\n"},
        {makeDateTime(2027, 1, 1, 0, 0, 1),
         {JournalKind::Message, "Atenção", false, "€ 1.234,56"},
         "2027-01-01 00:00:01\tMENSAGEM\tAten\xE7\xE3o\tFALHA\t\x80 1.234,56\r\n"},
        {makeDateTime(2027, 1, 1, 0, 0, 2),
         {JournalKind::End, "/erp/velmoraMonitorPublicacao", true, "encerrado pelo usuário"},
         "2027-01-01 00:00:02\tFIM\t/erp/velmoraMonitorPublicacao\tOK\tencerrado pelo usu\xE1rio\r\n"},
    };
    ScratchFolder folder;
    const fs::path file = folder / "velmoraMonitorPublicacao.log";
    test::FakeClock clock;
    RunJournal journal(clock);
    journal.open(file);
    std::string expected;
    for (const auto& c : cases) {
        clock.set(c.time);
        journal.record(c.entry);
        expected += c.bytes;
    }
    journal.flush();
    EXPECT_EQ(test::readBytes(file), expected);
    // A run with no write errors leaves no failure to tell.
    EXPECT_FALSE(journal.takeFailure().has_value());
}

TEST(RunJournal, LinesWaitForOpenAndAreAppendedToWhatTheFileHolds) {
    ScratchFolder folder;
    const fs::path file = folder / "diário.log";
    const std::string yesterday = "linha de ontem\r\n";
    test::writeBytes(file, yesterday);
    test::FakeClock clock;
    {
        RunJournal journal(clock);
        journal.record({JournalKind::Message, "monitor", true, "antes de abrir"});
        journal.flush();  // nowhere to write yet: returns at once
        EXPECT_EQ(test::readBytes(file), yesterday);

        journal.open(file);
        journal.record({JournalKind::Message, "monitor", true, "depois de abrir"});
        journal.flush();
        // The line recorded before open is written first, after yesterday's bytes, which open left
        // in place.
        EXPECT_EQ(test::readBytes(file), yesterday + messageLine("antes de abrir") + messageLine("depois de abrir"));

        journal.record({JournalKind::Message, "monitor", true, "na saída"});
    }
    EXPECT_EQ(test::readBytes(file),
              yesterday + messageLine("antes de abrir") + messageLine("depois de abrir") +
                  messageLine("na sa\xED" "da"))
        << "the end writes what is queued";
    // No rotated or temporary file appears beside the journal.
    EXPECT_EQ(test::namesIn(folder.path()), std::vector<std::string>{"diário.log"});
}

// The observer (the system's event log) hears every entry at once, also one the file never gets; an observer that
// fails costs the journal nothing.
TEST(RunJournal, TheObserverHearsEveryEntryAsRecordedAndItsFailureLosesNoLine) {
    ScratchFolder folder;
    const fs::path file = folder / "monitor.log";
    test::FakeClock clock;
    RunJournal journal(clock);
    std::vector<std::string> heard;
    // Keeps every detail heard and throws on one of them, to show that a throwing observer neither
    // stops record nor loses the line.
    journal.setObserver([&heard](const JournalEntry& entry) {
        heard.push_back(entry.detail);
        if (entry.detail == "falha do observador") {
            throw std::runtime_error("log de eventos indisponível");
        }
    });

    journal.record({JournalKind::Message, "monitor", true, "antes de abrir"});
    EXPECT_EQ(heard, std::vector<std::string>{"antes de abrir"}) << "heard before there is a file";
    journal.open(file);
    journal.record({JournalKind::Message, "monitor", true, "falha do observador"});
    journal.flush();

    EXPECT_EQ(heard, (std::vector<std::string>{"antes de abrir", "falha do observador"}));
    // Both lines reach the file, including the one whose observer call threw.
    EXPECT_EQ(test::readBytes(file), messageLine("antes de abrir") + messageLine("falha do observador"));
}

TEST(RunJournal, AtTheLimitOlderFilesTakeWholeLinesAndOnlyTheOldestAreDropped) {
    // Every line is 51 bytes: two fit under 110 bytes, none under 10.
    struct Case {
        const char* name;
        std::uintmax_t maxBytes;
        int keptFiles;
        int lines;
        bool flushEachLine;
        int firstKept;  // numbered from 1
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"two lines a file", 110, 2, 9, false, 5, {"j.log", "j.log.1", "j.log.2"}},
        {"one batch a line", 110, 2, 9, true, 5, {"j.log", "j.log.1", "j.log.2"}},
        {"no older files", 110, 0, 9, false, 9, {"j.log"}},
        {"lines over the limit", 10, 3, 6, false, 3, {"j.log", "j.log.1", "j.log.2", "j.log.3"}},
        {"a new file takes a line over the limit", 10, 3, 2, false, 1, {"j.log", "j.log.1"}},
        {"under the limit", 10000, 2, 9, false, 1, {"j.log"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const fs::path file = folder / "j.log";
        test::FakeClock clock;
        std::vector<std::string> lines;
        {
            RunJournal journal(clock, JournalLimits{c.maxBytes, c.keptFiles});
            journal.open(file);
            for (int number = 1; number <= c.lines; ++number) {
                // Zero-padding keeps every line at 51 bytes, which the limits above are counted
                // on.
                const std::string detail = "linha " + std::string(number < 10 ? "0" : "") + std::to_string(number);
                lines.push_back("2026-12-10 09:30:00\tPUBLICACAO\tVendas\tOK\t" + detail + "\r\n");
                journal.record({JournalKind::Publication, "Vendas", true, detail});
                if (c.flushEachLine) {
                    journal.flush();
                }
            }
            journal.flush();
            EXPECT_FALSE(journal.takeFailure().has_value());
        }
        EXPECT_EQ(test::namesIn(folder.path()), c.names);

        std::string kept;
        std::string all;
        // Read from the oldest numbered file to the current one, so the concatenation must equal
        // the surviving lines in order.
        for (int number = c.keptFiles; number >= 0; --number) {
            const fs::path part = number == 0 ? file : olderJournalFile(file, number);
            if (!fs::exists(part)) {
                continue;  // which ones must be there, the names tell
            }
            const std::string bytes = test::readBytes(part);
            EXPECT_EQ(bytes.rfind("2026-12-10 09:30:00\t", 0), 0u) << "file " << number << " starts a line";
            EXPECT_TRUE(bytes.ends_with("\r\n")) << "file " << number << " ends a line";
            // A file may pass the limit only when it holds a single line.
            EXPECT_TRUE(bytes.size() <= c.maxBytes || bytes.size() == lines.front().size())
                << "file " << number << " holds " << bytes.size() << " bytes";
            kept += bytes;
        }
        for (std::size_t i = static_cast<std::size_t>(c.firstKept - 1); i < lines.size(); ++i) {
            all += lines[i];
        }
        EXPECT_EQ(kept, all);
    }
}

// Three failures within five fake minutes are not told; the next one, five minutes after the first, is.
std::string failUntilGivenUp(RunJournal& journal, test::FakeClock& clock) {
    const DateTime start = clock.now();
    for (const auto minute : {0min, 2min, 4min}) {
        clock.set(start + minute);
        journal.record({JournalKind::Message, "monitor", false, "durante a falha"});
        journal.flush();
        EXPECT_FALSE(journal.takeFailure().has_value()) << "not given up at minute " << minute.count();
    }
    clock.set(start + 5min);
    journal.record({JournalKind::Message, "monitor", false, "durante a falha"});
    journal.flush();
    // Empty when nothing has been told even at minute five.
    return journal.takeFailure().value_or("");
}

TEST(RunJournal, AFileThatKeepsFailingForMinutesIsToldOnceAndWrittenAgainWhenItComesBack) {
    struct Case {
        const char* name;
        // place gives the journal's path inside the scratch folder; block and unblock break and
        // repair it, and are nullptr where the fault is a full disk set up below.
        fs::path (*place)(const ScratchFolder& folder);
        void (*block)(const fs::path& journal);
        void (*unblock)(const fs::path& journal);
        const char* reason;  // none where the systems tell it differently
        bool onFullDisk = false;  // the file's folder is a small disk of its own, filled up
    };
    const Case cases[] = {
        {"a missing folder", [](const ScratchFolder& folder) { return folder / "faltando" / utf8Path("diário.log"); },
         [](const fs::path& journal) { fs::remove_all(journal.parent_path()); },
         [](const fs::path& journal) { fs::create_directories(journal.parent_path()); },
         "arquivo ou pasta não encontrado"},
        {"a folder that is a file",
         [](const ScratchFolder& folder) { return folder / "pasta" / utf8Path("diário.log"); },
         [](const fs::path& journal) {
             fs::remove_all(journal.parent_path());
             test::writeBytes(journal.parent_path(), "x");
         },
         [](const fs::path& journal) {
             fs::remove(journal.parent_path());
             fs::create_directory(journal.parent_path());
         },
         nullptr},
        {"a folder in the file's place", [](const ScratchFolder& folder) { return folder / "diário.log"; },
         [](const fs::path& journal) {
             fs::remove_all(journal);
             fs::create_directory(journal);
         },
         [](const fs::path& journal) { fs::remove(journal); }, nullptr},
#ifdef __linux__
        {"a full disk", [](const ScratchFolder& folder) { return folder / "disco" / utf8Path("diário.log"); }, nullptr,
         nullptr, "não há espaço livre no disco", true},
#endif
    };
    const std::string kLater = "2026-12-10 09:35:00";  // when the failing has been told
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const fs::path file = c.place(folder);
#ifdef __linux__
        std::optional<test::SmallDisk> disk;
        if (c.onFullDisk) {
            // The journal's folder becomes a 64 KiB disk of its own, filled to the last byte
            // before the journal opens; where it cannot be mounted, the case is skipped with the
            // reason printed.
            disk.emplace(file.parent_path(), 64 * 1024);
            if (disk->skipReason()) {
                std::cout << "[ SKIPPED  ] " << c.name << ": " << *disk->skipReason() << "\n";
                continue;
            }
            disk->fillLeaving(0);
        }
#endif
        if (c.block != nullptr) {
            c.block(file);
        }
        test::FakeClock clock;
        // Only record() and flush() bring attempts here: a flush that waited for the retry time would never return.
        RunJournal journal(clock, JournalLimits{.maxWaitingLines = 3, .retryInterval = std::chrono::hours(1)});
        // With maxWaitingLines 3, at most three lines stay queued while writing fails.
        journal.open(file);

        const std::string failure = failUntilGivenUp(journal, clock);
        // The told text is the fixed prefix, the path as UTF-8 text, a colon, a space and a
        // non-empty reason.
        const std::string start = kFailurePrefix + utf8Text(file) + ": ";
        EXPECT_EQ(failure.rfind(start, 0), 0u) << failure;
        EXPECT_GT(failure.size(), start.size()) << "with a reason";
        if (c.reason != nullptr) {
            EXPECT_EQ(failure, start + c.reason);
        }
        // While writing still fails after the failure was told, four more lines are queued; only
        // the newest three can be kept.
        for (const auto* detail : {"depois 1", "depois 2", "depois 3", "depois 4"}) {
            journal.record({JournalKind::Message, "monitor", true, detail});
            journal.flush();
        }
        EXPECT_FALSE(journal.takeFailure().has_value()) << "told once";
        // The full disk is never freed, so that case ends here.
        if (c.unblock == nullptr) {
            continue;
        }

        c.unblock(file);
        journal.record({JournalKind::Message, "monitor", true, "de volta"});
        journal.flush();
        EXPECT_EQ(test::readBytes(file), messageLine("depois 3", kLater) + messageLine("depois 4", kLater) +
                                             messageLine("de volta", kLater))
            << "what failed before giving up is dropped; later lines wait, the oldest beyond the limit dropped";

        c.block(file);
        // Blocking again starts a new failure, told after the same five minutes and in the same
        // words.
        EXPECT_EQ(failUntilGivenUp(journal, clock), failure) << "a later failure is told again";
    }
}

TEST(RunJournal, AJournalThatRecordsNothingNewTriesAgainByItself) {
    ScratchFolder folder;
    const fs::path file = folder / "j.log";
    // A folder in the journal's place makes the first write fail.
    fs::create_directory(file);
    test::FakeClock clock;
    // A 20 ms retry interval, so the journal's own retry writes the line once the folder has gone.
    RunJournal journal(clock, JournalLimits{.retryInterval = 20ms});
    journal.open(file);
    journal.record({JournalKind::Publication, "Vendas", true, "planilha gravada"});
    journal.flush();  // the first attempt has failed

    fs::remove(file);
    const std::string expected = "2026-12-10 09:30:00\tPUBLICACAO\tVendas\tOK\tplanilha gravada\r\n";
    const auto deadline = std::chrono::steady_clock::now() + 1min;  // only so that a fault cannot hang the test
    while (test::readBytes(file) != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(test::readBytes(file), expected) << "with no record() or flush() to bring it";
    // The retry succeeded, so nothing is left to tell.
    EXPECT_FALSE(journal.takeFailure().has_value());
}

TEST(RunJournal, ALastLineLeftWithoutItsEndIsEndedBeforeTheNextOne) {
    ScratchFolder folder;
    const fs::path file = folder / "j.log";
    // The file's last line lacks its CR LF, as if writing stopped mid-line.
    const std::string cut = "2026-12-09 18:00:00\tPUBLICACAO\tVendas\tOK\tplani";
    test::writeBytes(file, cut);
    test::FakeClock clock;
    RunJournal journal(clock);
    journal.open(file);
    journal.record({JournalKind::Start, "monitor", true, "1.0"});
    journal.flush();
    // The missing CR LF is added before the first new line, and the cut text stays as it was.
    EXPECT_EQ(test::readBytes(file), cut + "\r\n2026-12-10 09:30:00\tINICIO\tmonitor\tOK\t1.0\r\n");
}

#ifdef __linux__
// A tmpfs of the test's own, so that a disk can be filled up without touching the machine's.
class SmallDisk {
public:
    // Mounting needs privileges; on failure the errno text is kept for the skip message and
    // nothing is mounted.
    explicit SmallDisk(const char* options) {
        if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, options) == 0) {
            mounted_ = true;
        } else {
            failure_ = std::strerror(errno);
        }
    }
    // The lazy unmount detaches even while a file is still open, and it runs in the destructor
    // body, before folder_ is removed.
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(folder_.path().c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }
    // Paths inside the mounted folder.
    fs::path operator/(const std::string& name) const { return folder_ / name; }

private:
    ScratchFolder folder_;
    bool mounted_ = false;
    std::string failure_;
};

// Writes 4096-byte blocks until a write stores nothing or fails, leaving the disk with no room;
// the descriptor closes when out goes out of scope.
void fillUp(const fs::path& file) {
    const FileDescriptor out(platform::openFile(file, platform::OpenMode::CreateOrTruncate));
    const std::string block(4096, 'x');
    while (platform::writeSome(out.get(), block.data(), block.size()) > 0) {
    }
}

TEST(RunJournal, ADiskFillingUpMidBatchLeavesOnlyWholeLinesAndTheRestFollowsOnceThereIsRoom) {
    // 256 KiB of tmpfs; where it cannot be mounted, the test is skipped.
    SmallDisk disk("size=256k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs to fill up (needs root): " << disk.failure();
    }
    const fs::path file = disk / "j.log";
    // A line numbered 1 to 9 is 251 bytes: 19 for the time, 10 for PUBLICACAO, 6 for Vendas, 2 for
    // OK, 208 of detail, four tabs and CR LF.
    const auto detail = [](int number) { return "linha " + std::to_string(number) + " " + std::string(200, '-'); };
    const auto line = [&](int number) {
        return "2026-12-10 09:30:00\tPUBLICACAO\tVendas\tOK\t" + detail(number) + "\r\n";
    };
    test::FakeClock clock;
    RunJournal journal(clock);
    journal.open(file);
    journal.record({JournalKind::Publication, "Vendas", true, detail(0)});
    // The first line reaches the file before the filler takes the remaining room.
    journal.flush();
    fillUp(disk / "enchimento");

    // Far more than the room left in the journal's last page.
    std::string all = line(0);
    for (int number = 1; number <= 40; ++number) {
        journal.record({JournalKind::Publication, "Vendas", true, detail(number)});
        all += line(number);
    }
    journal.flush();
    const std::string partial = test::readBytes(file);
    ASSERT_TRUE(partial.size() > line(0).size() && partial.size() < all.size())
        << "the test needs a batch that fails part-way; the file holds " << partial.size() << " bytes";
    // What did reach the disk is a prefix of all the lines and ends on a line boundary.
    EXPECT_TRUE(all.starts_with(partial) && partial.ends_with("\r\n")) << "whole lines, in order:\n" << partial;
    EXPECT_FALSE(journal.takeFailure().has_value()) << "a single failed batch is not told";

    // Freeing the filler lets the next flush write the rest, with no line repeated or lost.
    fs::remove(disk / "enchimento");
    journal.flush();
    EXPECT_EQ(test::readBytes(file), all);
}
#endif

#ifdef _WIN32
TEST(RunJournal, LinesRecordedWhileAnotherProgramHoldsTheFileArriveWhenItLetsGo) {
    ScratchFolder folder;
    const fs::path file = folder / "velmoraMonitorPublicacao.log";
    const std::string yesterday = "linha de ontem\r\n";
    test::writeBytes(file, yesterday);
    test::FakeClock clock;
    RunJournal journal(clock);
    journal.open(file);
    {
        int descriptor = -1;
        // _SH_DENYRW opens the file while denying other readers and writers, so the journal's own
        // append cannot open it while held lives.
        ASSERT_EQ(::_wsopen_s(&descriptor, file.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYRW, 0), 0);
        const FileDescriptor held(descriptor);  // a spreadsheet program that shares it with nobody
        ASSERT_FALSE(FileDescriptor(platform::openFile(file, platform::OpenMode::Append)).valid())
            << "the test needs the file held";
        journal.record({JournalKind::Message, "monitor", true, "primeira"});
        journal.record({JournalKind::Message, "monitor", true, "segunda"});
        // This flush writes nothing; both lines stay queued.
        journal.flush();
    }
    journal.record({JournalKind::Message, "monitor", true, "terceira"});
    // With the file released, the queued lines go first, then the new one.
    journal.flush();
    EXPECT_EQ(test::readBytes(file),
              yesterday + messageLine("primeira") + messageLine("segunda") + messageLine("terceira"));
    EXPECT_FALSE(journal.takeFailure().has_value());
}
#endif

TEST(RunJournal, TheLastPublicationOfEachReportIsReadFromTheOldestFileToTheCurrent) {
    ScratchFolder folder;
    const fs::path file = folder / "velmoraMonitorPublicacao.log";
    // Older file 4 lies beyond the three files read, so Caixa never appears.
    test::writeBytes(olderJournalFile(file, 4), "2026-01-01 00:00:00\tPUBLICACAO\tCaixa\tOK\tpassou dos guardados\r\n");
    // Older file 3 does not exist and is skipped.
    test::writeBytes(olderJournalFile(file, 2),
                     "2026-01-02 08:00:00\tPUBLICACAO\tVendas\tFALHA\tsem conex\xE3o\r\n"
                     "2026-01-02 08:01:00\tPUBLICACAO\tRelat\xF3rio de Produ\xE7\xE3o\tOK\tplanilha gravada\r\n");
    // Of these lines only the 09:00:00 Vendas OK one counts. A non-publication kind, a status
    // other than OK or FALHA, an impossible month, day or hour, a time without seconds, four or
    // six fields, a loose line and an empty line are all ignored.
    test::writeBytes(olderJournalFile(file, 1),
                     "2026-01-03 09:00:00\tPUBLICACAO\tVendas\tOK\tplanilha gravada\r\n"
                     "2026-01-03 09:00:05\tLEMBRETE\tVendas\tFALHA\toutro tipo\r\n"
                     "2026-01-03 09:10:00\tPUBLICACAO\tVendas\tTALVEZ\tsitua\xE7\xE3o desconhecida\r\n"
                     "2026-13-03 09:10:00\tPUBLICACAO\tVendas\tFALHA\tm\xEAs imposs\xEDvel\r\n"
                     "2026-02-30 09:10:00\tPUBLICACAO\tVendas\tFALHA\tdia imposs\xEDvel\r\n"
                     "2026-01-03 24:00:00\tPUBLICACAO\tVendas\tFALHA\thora imposs\xEDvel\r\n"
                     "2026-01-03 09:10\tPUBLICACAO\tVendas\tFALHA\thora curta\r\n"
                     "2026-01-03 09:10:00\tPUBLICACAO\tVendas\tFALHA\r\n"
                     "2026-01-03 09:10:00\tPUBLICACAO\tVendas\tFALHA\tum\tcampo a mais\r\n"
                     "linha solta\r\n"
                     "\r\n");
    // The INICIO line is ignored; the last line has no CR LF and an empty detail, yet it is read
    // and supersedes Estoque's earlier FALHA.
    test::writeBytes(file,
                     "2026-01-04 10:00:00\tPUBLICACAO\tEstoque\tFALHA\ttempo esgotado\r\n"
                     "2026-01-04 10:00:00\tINICIO\t/erp/velmoraMonitorPublicacao\tOK\t\r\n"
                     "2026-01-04 10:05:00\tPUBLICACAO\tEstoque\tOK\t");

    // Each subject keeps its latest valid publication across the files: Vendas' FALHA in file 2
    // gives way to the OK in file 1, and details come back from Windows-1252 as UTF-8.
    EXPECT_EQ(described(readLastPublications(file, 3)), (std::vector<std::string>{
                                                             "Estoque | OK |  | 04/01/2026 10:05:00",
                                                             "Relatório de Produção | OK | planilha gravada | "
                                                             "02/01/2026 08:01:00",
                                                             "Vendas | OK | planilha gravada | 03/01/2026 09:00:00",
                                                         }));
    // A journal that does not exist gives an empty result.
    EXPECT_TRUE(readLastPublications(folder / "nenhum.log").empty());
}

TEST(RunJournal, WhatTheJournalWritesReadsBackAcrossItsOlderFiles) {
    ScratchFolder folder;
    const fs::path file = folder / "velmoraMonitorPublicacao.log";
    test::FakeClock clock(makeDateTime(2026, 5, 4, 7, 0, 0));
    const JournalLimits limits{100, 3};  // a line a file
    {
        RunJournal journal(clock, limits);
        journal.open(file);
        // The tab in this detail is written as a space and read back that way.
        journal.record({JournalKind::Publication, "Estoque", false, "sem conexão\tcom o servidor"});
        clock.advance(1min);
        journal.record({JournalKind::Publication, "Relatório de Vendas", false, "tempo esgotado"});
        clock.advance(1min);
        journal.record({JournalKind::Publication, "Relatório de Vendas", true, "planilha gravada"});
        clock.advance(1min);
        // A message about the same subject is not a publication and does not hide the OK before
        // it.
        journal.record({JournalKind::Message, "Relatório de Vendas", false, "não é uma publicação"});
    }
    // Four lines at one line a file reach j.log.3.
    ASSERT_TRUE(fs::exists(olderJournalFile(file, 3))) << "the test needs older files";
    EXPECT_EQ(described(readLastPublications(file, limits.keptFiles)),
              (std::vector<std::string>{"Estoque | FALHA | sem conexão com o servidor | 04/05/2026 07:00:00",
                                        "Relatório de Vendas | OK | planilha gravada | 04/05/2026 07:02:00"}));
}

TEST(RunJournal, TheJournalIsNamedAfterTheProgramLikeItsLock) {
    const struct {
        std::string program;
        std::string journal;
    } cases[] = {
        {kSeparator + "erp" + kSeparator + "velmoraMonitorPublicacao.exe", "velmoraMonitorPublicacao.log"},
        {"velmoraMonitorPublicacao", "velmoraMonitorPublicacao.log"},
        {kSeparator + "Gestão v2.1" + kSeparator + "monitor.publicacao.exe", "monitor.publicacao.log"},
    };
    // The journal's name is the program's last path component with its final extension replaced by
    // .log, or with .log added when there is none; dots and spaces earlier in the path or the name
    // stay.
    for (const auto& c : cases) {
        EXPECT_EQ(journalFileName(c.program), c.journal) << c.program;
    }
}

}  // namespace
}  // namespace velmora
