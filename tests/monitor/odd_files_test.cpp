/*
 * Checks that every file the monitor reads or appends to is handled promptly when it is replaced
 * by something that is not an ordinary file, or by one far too large. The monitorFiles() table
 * pairs where each file sits in a harness installation with a reader that drives the monitor's own
 * code and returns the message it produced. Each case builds a fresh MonitorHarness and runs the
 * reader under finishedWithin, so a reader that blocks fails the test instead of hanging it. The
 * tells and readsWhole flags decide which of the message checks apply to each file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/text_file.h"
#include "common/utf8_path.h"
#include "monitor/erp_settings.h"
#include "monitor/instance_lock.h"
#include "monitor/journal_file.h"
#include "monitor/publishing_targets.h"
#include "monitor/run_journal.h"
#include "monitor_harness.h"
#include "support/finished_within.h"
#include "support/thrown_message.h"
#include "transfer/ftp_client.h"
#include "transfer/ftp_trust.h"
#include "transfer/known_hosts_file.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::MonitorHarness;

// Generous: a refusal takes milliseconds, a fault waits for good.
constexpr auto kWatchdog = 10s;

// One of the files the monitor reads (or appends to): where it is in an installation, and how the monitor reads it.
struct MonitorFile {
    const char* name;
    fs::path (*place)(const MonitorHarness& h);
    // What the monitor told of it; empty when it told nothing.
    std::string (*read)(MonitorHarness& h, const fs::path& file);
    bool tells = true;       // false: a file that cannot be read is passed over in silence
    bool readsWhole = true;  // false: only a part of it is ever read, or it is not read at all
};

// The table is built once, on first call. Its captureless lambdas convert to the plain function
// pointers that MonitorFile holds.
const std::vector<MonitorFile>& monitorFiles() {
    static const std::vector<MonitorFile> files = {
        {"the ERP INI", [](const MonitorHarness& h) { return h.erp.erpIni(); },
         [](MonitorHarness& h, const fs::path&) {
             // The problem text of the lookup is the message; it stays empty when the lookup
             // raised nothing.
             return ErpSettings(h.erp.programPath(), h.ui, h.process).locateServerDataFolder().problem;
         }},
        {"the server INI", [](const MonitorHarness& h) { return h.erp.serverIni(); },
         [](MonitorHarness& h, const fs::path&) {
             // databasePath reports a bad server INI by throwing, and thrownMessage turns that
             // into the returned text.
             return test::thrownMessage([&] { ErpSettings(h.erp.programPath(), h.ui, h.process).databasePath(); });
         }},
        {"the disconnect flag", [](const MonitorHarness& h) { return h.erp.flagFile(); },
         [](MonitorHarness& h, const fs::path&) {
             // The result is discarded: only a message box shown to the user counts, and the last
             // one shown is taken.
             h.monitor->isDisconnectRequested();
             return h.ui.messageBoxes.empty() ? std::string() : h.ui.messageBoxes.back().text;
         },
         true, false},
        {"the lock", [](const MonitorHarness& h) { return h.erp.lockFile(); },
         [](MonitorHarness& h, const fs::path& file) {
             // The program path, as UTF-8 text, is what the lock is refreshed for.
             return InstanceLock(file, utf8Text(h.erp.programPath())).refresh().problem;
         },
         true, false},
        {"the journal, appended to",
         [](const MonitorHarness& h) { return h.erp.dataFolder() / "velmoraMonitorPublicacao.log"; },
         [](MonitorHarness& h, const fs::path& file) {
             // The one-hour retry interval is longer than the five minutes the loop spans.
             RunJournal journal(h.clock, JournalLimits{.retryInterval = 1h});
             journal.open(file);
             // Told once it has kept failing for five minutes.
             const DateTime start = h.clock.now();
             // Records and flushes at minutes 0, 2, 4 and 5, so the failure has lasted five
             // minutes by the final flush.
             for (const auto minute : {0min, 2min, 4min, 5min}) {
                 h.clock.set(start + minute);
                 journal.record({JournalKind::Message, "monitor", true, "linha"});
                 journal.flush();
             }
             // An empty string means the journal kept no failure to report.
             return journal.takeFailure().value_or("");
         },
         true, false},
        {"the journal, read at start-up",
         [](const MonitorHarness& h) { return h.erp.dataFolder() / "velmoraMonitorPublicacao.log"; },
         [](MonitorHarness&, const fs::path& file) {
             // An unreadable journal at start-up yields no publications and no message, so this
             // entry only has to come back empty and in time.
             return readLastPublications(file).empty() ? std::string() : std::string("publications taken");
         },
         false, false},
        {"the known_hosts file", [](const MonitorHarness& h) { return h.erp.dataFolder() / kKnownHostsFileName; },
         [](MonitorHarness& h, const fs::path&) {
             return test::thrownMessage([&] { KnownHostsFile(h.erp.dataFolder()).text(); });
         }},
        {"the site's certificates", [](const MonitorHarness& h) { return h.erp.dataFolder() / kSiteCertificatesFileName; },
         [](MonitorHarness& h, const fs::path&) {
             // Refused before any connection: nothing listens on that port.
             FtpClient ftp;
             // Port 1 on the loopback. The last field is the data folder, where the site's
             // certificates file is placed.
             ftp.setSettings(FtpSettings{"ftps://127.0.0.1", 1, "velmora", "s3nha", true, h.erp.dataFolderText()});
             return test::thrownMessage([&] { ftp.connect(); });
         }},
        // Read by the reminder run, from the e-mail folder the database names.
        {"the e-mail template",
         [](const MonitorHarness& h) {
             // The folder must exist before remove and make are called on the file inside it.
             fs::create_directories(h.erp.root() / "Email" / "Textos");
             return h.erp.root() / "Email" / "Textos" / "Email Aviso.txt";
         },
         [](MonitorHarness&, const fs::path& file) { return test::thrownMessage([&] { readTextFile(file); }); }},
        {"a survey file",
         [](const MonitorHarness& h) {
             // The same holds for the survey folder.
             fs::create_directories(h.erp.dataFolder() / "PESQUISA");
             return h.erp.dataFolder() / "PESQUISA" / "PQS_1.txt";
         },
         [](MonitorHarness&, const fs::path& file) { return test::thrownMessage([&] { measureFileSize(file); }); },
         true, false},
    };
    return files;
}

// A kind of non-regular file: how to make it at a path, and the reason text the monitor's message
// must contain for it.
struct StandIn {
    const char* name;
    void (*make)(const fs::path& file);
    const char* reason;
};

TEST(OddFiles, AFifoAFolderOrADeviceInPlaceOfAnyFileIsRefusedAtOnceNamingIt) {
    const StandIn kinds[] = {
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); },
         "não é um arquivo comum, e sim uma fila FIFO (pipe)"},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, "não é um arquivo comum, e sim uma pasta"},
        {"/dev/zero", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         "não é um arquivo comum, e sim um dispositivo"},
        {"/dev/null", [](const fs::path& file) { fs::create_symlink("/dev/null", file); },
         "não é um arquivo comum, e sim um dispositivo"},
    };
    for (const MonitorFile& monitorFile : monitorFiles()) {
        for (const StandIn& kind : kinds) {
            SCOPED_TRACE(std::string(monitorFile.name) + " is " + kind.name);
            // Shared with the reader's thread, which a fault leaves behind.
            const auto h = std::make_shared<MonitorHarness>();
            const fs::path file = monitorFile.place(*h);
            // mkfifo and create_symlink fail on an existing path, so whatever the harness put
            // there is removed first.
            fs::remove(file);
            kind.make(file);
            const auto message =
                test::finishedWithin(kWatchdog, [h, file, read = monitorFile.read] { return read(*h, file); });
            ASSERT_TRUE(message.has_value()) << "still waiting after " << kWatchdog.count() << " s";
            // Silent readers must return empty; the path and reason checks are skipped for them.
            if (!monitorFile.tells) {
                EXPECT_EQ(*message, "");
                continue;
            }
            // The message must name both the path and the kind of file found there.
            EXPECT_NE(message->find(utf8Text(file)), std::string::npos) << *message;
            EXPECT_NE(message->find(kind.reason), std::string::npos) << *message;
        }
    }
}

TEST(OddFiles, AHugeFileIsRefusedByItsSizeWhereItWouldBeReadWhole) {
    for (const MonitorFile& monitorFile : monitorFiles()) {
        SCOPED_TRACE(monitorFile.name);
        const auto h = std::make_shared<MonitorHarness>();
        const fs::path file = monitorFile.place(*h);
        fs::remove(file);
        test::writeBytes(file, "");
        // 2'147'483'648 is 2^31 bytes, far above the 1'048'576-byte limit that the expected
        // message states in dotted thousands.
        fs::resize_file(file, 2'147'483'648);  // sparse: it takes no room on the disk
        const auto message =
            test::finishedWithin(kWatchdog, [h, file, read = monitorFile.read] { return read(*h, file); });
        ASSERT_TRUE(message.has_value()) << "still reading after " << kWatchdog.count() << " s";
        // Files that are read only in part, or not at all, only need to finish within the
        // watchdog.
        if (monitorFile.readsWhole) {
            EXPECT_NE(message->find(utf8Text(file)), std::string::npos) << *message;
            EXPECT_NE(message->find("o arquivo tem 2.147.483.648 bytes, acima do limite de 1.048.576 bytes"),
                      std::string::npos)
                << *message;
        }
    }
}

}  // namespace
}  // namespace velmora
