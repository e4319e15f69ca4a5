/*
 * Tests SurveyUpload against a real FTP test server by filling a queue folder, running one or more
 * upload rounds and then checking the local queue, the remote folder on the server's disk, the
 * server's log, what RecordingSurveyHost collected and the fake clock's sleeps. SurveyRun bundles
 * the server, a scratch data folder, the host, the survey account, the client, the clock and the
 * SurveyUpload built on them. OtherInstallation shares a run's account but has a queue and client
 * of its own, so two installations can race for the same remote names. Tests that need a server
 * coming back, a stall or a competing file use the server options, a second server or the client's
 * cancel check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "transfer/ftp_client.h"
#include "transfer/ftp_path.h"
#include "transfer/ftp_trust.h"
#include "support/fake_clock.h"
#include "support/file_bytes.h"
#include "support/ftp_test_server.h"
#include "support/loopback_port.h"
#include "support/scratch_folder.h"
#include "survey/survey_host.h"
#include "survey/survey_upload.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::namesIn;
using test::readBytes;
using test::writeBytes;
using namespace std::chrono_literals;
using test::FtpServerOptions;
using test::FtpTestServer;

// Status codes as the host receives them; in the first test three delivered files give one
// kStatusMonitoring each between kStatusSendingSurveys and kStatusSleeping.
constexpr unsigned kStatusMonitoring = 1;
constexpr unsigned kStatusSendingSurveys = 4;
constexpr unsigned kStatusSleeping = 5;

// Records every host call so the tests can compare whole sequences afterwards.
class RecordingSurveyHost final : public SurveyHost {
public:
    explicit RecordingSurveyHost(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}

    void setStatus(unsigned code) override { statusCodes.push_back(code); }
    // Keeps the current text and, separately, the history of non-empty ones: an empty text clears
    // the current value without entering the history, so a final "" shows the round cleared it.
    void setProcessingText(const std::string& text) override {
        processing = text;
        if (!text.empty()) {
            processed.push_back(text);
        }
    }
    void setObservationText(const std::string& text) override {
        observation = text;
        if (!text.empty()) {
            observations.push_back(text);
        }
    }
    // Counts calls only; the first test expects one round per delivered file, three for three
    // files.
    void processPendingEvents() override { ++pendingEventRounds; }
    std::string serverDataFolder() override { return dataFolder_; }
    // Measures the real local file, so the size the upload compares against is the one on disk.
    std::int64_t measureFileSize(const fs::path& file) override {
        return static_cast<std::int64_t>(fs::file_size(file));
    }
    // Journal line as "name OK detail" or "name FALHA detail"; tests match the start with
    // rfind(prefix, 0) == 0.
    void noteFileOutcome(const std::string& fileName, bool delivered, const std::string& detail) override {
        notes.push_back(fileName + (delivered ? " OK " : " FALHA ") + detail);
    }

    std::vector<unsigned> statusCodes;
    std::string processing;
    std::vector<std::string> processed;
    std::string observation;
    std::vector<std::string> observations;
    std::vector<std::string> notes;  // the journal's lines
    int pendingEventRounds = 0;

private:
    std::string dataFolder_;
};

// Counts non-overlapping matches, since each search restarts after the end of the last match:
// "aaaa" searched for "aa" gives 2.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// A server data folder with its survey folder, a survey account on a real FTP server, and the shared client.
struct SurveyRun {
    // Both folders must exist before a test adds files: the remote one under the server root, the
    // queue one under the data folder.
    explicit SurveyRun(FtpServerOptions options = {}) : server(std::move(options)) {
        fs::create_directories(remoteFolder());
        fs::create_directories(queueFolder());
    }

    fs::path queueFolder() const { return data.path() / "PESQUISA"; }
    // The remote folder as seen on this machine's disk, so tests read delivered bytes directly
    // without going through FTP.
    fs::path remoteFolder() const { return server.root() / kSurveyRemoteFolder; }
    void add(const std::string& name, const std::string& content) const { writeBytes(queueFolder() / name, content); }

    void run() { upload.uploadSurveys(); }

    FtpTestServer server;
    ScratchFolder data;
    // The data folder ends with "/"; the folder-creation test builds its expected message by
    // appending "PESQUISA" to such a string.
    RecordingSurveyHost host{data.path().string() + "/"};
    // Tests change account.host or account.port after construction and expect the next run to use
    // the new values.
    SurveyAccount account{server.host(), server.port(), server.options().user, server.options().password};
    FtpClient ftp;
    test::FakeClock clock;
    // Declared last because members are initialised in declaration order and the upload is built
    // from host, ftp, clock and account.
    SurveyUpload upload{host, ftp, clock, account};  // one for every round, as the monitor keeps it
};

// Another installation of the same ERP: a queue of its own, the same survey account.
struct OtherInstallation {
    // The account is copied, so later changes to the run's account do not reach this installation.
    explicit OtherInstallation(const SurveyRun& r) : account(r.account) {
        fs::create_directories(queueFolder());
    }
    fs::path queueFolder() const { return data.path() / "PESQUISA"; }
    void add(const std::string& name, const std::string& content) const { writeBytes(queueFolder() / name, content); }

    ScratchFolder data;
    RecordingSurveyHost host{data.path().string() + "/"};
    SurveyAccount account;
    FtpClient ftp;
    test::FakeClock clock;
    SurveyUpload upload{host, ftp, clock, account};
};

// Expected both as the observation and at the end of the journal note when the cancel check stops
// an upload.
constexpr const char* kCancelled = "O envio ao servidor FTP foi interrompido porque o monitor está sendo encerrado.";

TEST(SurveyUpload, SendsEveryFileInNameOrderOnAConnectionOfItsOwnAndDeletesIt) {
    SurveyRun r;
    r.add("PQS_b.txt", "resposta b");
    r.add("pqs_C.txt", "resposta c, mais longa");
    r.add("PQS_A.txt", "a");

    r.run();

    EXPECT_TRUE(namesIn(r.queueFolder()).empty());
    EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_A.txt"), "a");
    EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_b.txt"), "resposta b");
    EXPECT_EQ(readBytes(r.remoteFolder() / "pqs_C.txt"), "resposta c, mais longa");
    EXPECT_EQ(namesIn(r.remoteFolder()), (std::vector<std::string>{"PQS_A.txt", "PQS_b.txt", "pqs_C.txt"}));
    const std::string log = r.server.log();
    // Three logins for three files: each file travels on a connection of its own.
    EXPECT_EQ(occurrences(log, "logged in"), 3u) << log;
    // Each one written under a temporary name of its own, then renamed.
    const auto a = log.find("<- RNTO PQS_A.txt");
    const auto b = log.find("<- RNTO PQS_b.txt");
    const auto c = log.find("<- RNTO pqs_C.txt");
    ASSERT_NE(c, std::string::npos) << log;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // The temporary name is "." + name + "." followed by something, and its STOR comes before that
    // file's rename.
    EXPECT_LT(log.find("<- STOR .PQS_A.txt."), a) << log;
    // Neither APPE nor DELE is used: no resume onto a partial file, and the rename removes the
    // temporary name, so nothing is left to delete.
    EXPECT_EQ(log.find("<- APPE"), std::string::npos) << log;
    EXPECT_EQ(log.find("<- DELE"), std::string::npos) << log;
    // The client ends the round disconnected.
    EXPECT_FALSE(r.ftp.connected());

    EXPECT_EQ(r.host.processed, (std::vector<std::string>{"PQS_A.txt", "PQS_b.txt", "pqs_C.txt"}));
    EXPECT_EQ(r.host.statusCodes,
              (std::vector<unsigned>{kStatusSendingSurveys, kStatusMonitoring, kStatusMonitoring, kStatusMonitoring, kStatusSleeping}));
    EXPECT_EQ(r.host.processing, "");
    EXPECT_EQ(r.host.observation, "");
    EXPECT_TRUE(r.host.observations.empty());
    EXPECT_EQ(r.host.pendingEventRounds, 3);
    // A round where every file goes never sleeps.
    EXPECT_TRUE(r.clock.sleeps.empty());
}

// The survey account may be an FTPS or SFTP one ("ftps://host", "sftp://host", port 0 for the scheme's own); the
// server data folder holds what it trusts.
TEST(SurveyUpload, SecureSchemesDeliverEveryFileByteForByte) {
    // 200000 bytes of binary data plus a text with CRLF, a bare LF and a non-ASCII byte show that
    // neither line ends nor bytes are changed in transit.
    const std::string binary = test::binaryBytes(200000);
    for (const FtpScheme scheme : {FtpScheme::Ftps, FtpScheme::Sftp}) {
        SCOPED_TRACE(schemeName(scheme));
        SurveyRun r(FtpServerOptions{.scheme = scheme});
        r.account.host = r.server.address();
        if (scheme == FtpScheme::Ftps) {
            // The test CA is placed in the data folder under the name the upload reads trusted
            // certificates from; without it the FTPS handshake would not verify.
            fs::copy_file(r.server.certificateAuthority(), r.data / kSiteCertificatesFileName);
        }
        r.add("PQS_1.txt", "pergunta 1;sim\r\npergunta 2;n\xE3o\n");
        r.add("PQS_2.txt", binary);

        r.run();

        EXPECT_EQ(r.host.observation, "");
        EXPECT_TRUE(namesIn(r.queueFolder()).empty());
        EXPECT_EQ(namesIn(r.remoteFolder()), (std::vector<std::string>{"PQS_1.txt", "PQS_2.txt"}));
        EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_1.txt"), "pergunta 1;sim\r\npergunta 2;n\xE3o\n");
        EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_2.txt"), binary);
    }
}

// Only what no retry can fix is set aside: here a name that cannot be used on an FTP server.
TEST(SurveyUpload, AFileNoRetryCanSendIsSetAsideAndTheOtherFilesStillGo) {
    SurveyRun r;
    r.add("PQS_1.txt", "curta 1");
    // A backslash in the name is what no FTP server can take, so no retry could succeed.
    r.add("PQS_2\\x.txt", std::string(1000, 'x'));
    r.add("PQS_3.txt", "curta 3");
    // An older set-aside file with the same name exists; the assertion below shows the new one
    // replaces it (1000 'x', not "antiga").
    writeBytes(r.queueFolder() / "ERROPQS_2\\x.txt", "antiga");

    r.run();

    EXPECT_EQ(namesIn(r.queueFolder()), std::vector<std::string>{"ERROPQS_2\\x.txt"});
    EXPECT_EQ(readBytes(r.queueFolder() / "ERROPQS_2\\x.txt"), std::string(1000, 'x'));
    EXPECT_EQ(namesIn(r.remoteFolder()), (std::vector<std::string>{"PQS_1.txt", "PQS_3.txt"}));
    EXPECT_EQ(r.host.observations, std::vector<std::string>{kSurveyUploadFailed});
    // One 3000 ms pause after the one failure.
    EXPECT_EQ(r.clock.sleeps, std::vector<std::chrono::milliseconds>{3000ms});
    // Only two monitoring codes: the set-aside file adds none.
    EXPECT_EQ(r.host.statusCodes, (std::vector<unsigned>{kStatusSendingSurveys, kStatusMonitoring, kStatusMonitoring, kStatusSleeping}));
    ASSERT_EQ(r.host.notes.size(), 3u);
    // notes[1] is the middle file in name order, between the two OK lines.
    EXPECT_EQ(r.host.notes[1].rfind("PQS_2\\x.txt FALHA separado como ERROPQS_2\\x.txt: ", 0), 0u) << r.host.notes[1];
}

// The server goes away in the middle of a file and comes back: the file waits under its own name, with the rest
// of the queue, and the next round delivers it. What the broken attempt left on the server is overwritten by the
// next one and leaves with the rename: nothing hidden stays behind.
TEST(SurveyUpload, AServerLostMidTransferLeavesTheQueueForTheNextRound) {
    // The server process ends after 65536 bytes of the 400000-byte file.
    SurveyRun r(FtpServerOptions{.exitUploadAfter = 65536});
    const std::string answers(400000, 'r');
    r.add("PQS_1.txt", answers);
    r.add("PQS_2.txt", "2");

    r.run();

    EXPECT_EQ(namesIn(r.queueFolder()), (std::vector<std::string>{"PQS_1.txt", "PQS_2.txt"}));
    // No pause, and an observation other than the generic failure: a lost server is treated as
    // transient, not as the file's fault.
    EXPECT_TRUE(r.clock.sleeps.empty());
    EXPECT_NE(r.host.observation, kSurveyUploadFailed);
    ASSERT_EQ(r.host.notes.size(), 1u);
    EXPECT_EQ(r.host.notes[0].rfind("PQS_1.txt FALHA aguarda o próximo ciclo: ", 0), 0u) << r.host.notes[0];
    const std::vector<std::string> left = namesIn(r.remoteFolder());
    // The dead server could not take the temporary file away, so it stays on disk.
    ASSERT_EQ(left.size(), 1u) << "the server died before it could be cleaned up";
    EXPECT_EQ(left[0].rfind(".PQS_1.txt.", 0), 0u) << left[0];

    // A new server over the same root but on another port; the account's port is moved to it
    // before the next round.
    FtpTestServer back(FtpServerOptions{.root = r.server.root()});
    r.account.port = back.port();
    r.run();

    EXPECT_TRUE(namesIn(r.queueFolder()).empty());
    // Only the two final names remain: the leftover temporary name went with the successful
    // rename.
    EXPECT_EQ(namesIn(r.remoteFolder()), (std::vector<std::string>{"PQS_1.txt", "PQS_2.txt"}));
    EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_1.txt"), answers);
}

// Without SIZE the listing's size confirms the copy. A server that shows no size at all cannot confirm anything:
// the file waits (the server's lack, not the file's), and the message says what the server lacks.
TEST(SurveyUpload, AServerWithoutSizeIsCheckedByItsListingOrSaysWhatItLacks) {
    for (const bool listsSizes : {true, false}) {
        SCOPED_TRACE(listsSizes ? "sizes in LIST" : "names only in LIST");
        // SIZE is off, so the only way left to confirm the copy is the size in LIST.
        SurveyRun r(FtpServerOptions{.sizeCommand = false, .listsSizes = listsSizes});
        r.add("PQS_1.txt", "resposta");

        r.run();

        if (listsSizes) {
            EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_1.txt"), "resposta");
            EXPECT_TRUE(namesIn(r.queueFolder()).empty());
            EXPECT_EQ(r.host.observation, "");
            continue;
        }
        EXPECT_TRUE(namesIn(r.remoteFolder()).empty());
        EXPECT_EQ(namesIn(r.queueFolder()), std::vector<std::string>{"PQS_1.txt"});
        EXPECT_NE(r.host.observation.find("não tem o comando SIZE"), std::string::npos) << r.host.observation;
        // No monitoring code: no file was confirmed, and the round makes no pause.
        EXPECT_EQ(r.host.statusCodes, (std::vector<unsigned>{kStatusSendingSurveys, kStatusSleeping}));
        EXPECT_TRUE(r.clock.sleeps.empty());
    }
}

// An account that may store but not rename: the queue waits, the journal tells it once with what the account
// lacks, and the server keeps one temporary copy, however many rounds fail.
TEST(SurveyUpload, AnAccountThatMayNotRenameKeepsTheQueueAndIsJournaledOnce) {
    // The account may store but not rename or delete.
    SurveyRun r(FtpServerOptions{.uploadOnly = true});
    r.add("PQS_1.txt", "1");
    r.add("PQS_2.txt", "2");

    // Three rounds to show the journal line and the temporary copy do not multiply.
    for (int round = 0; round < 3; ++round) {
        r.run();
    }

    EXPECT_EQ(namesIn(r.queueFolder()), (std::vector<std::string>{"PQS_1.txt", "PQS_2.txt"}));
    ASSERT_EQ(r.host.notes.size(), 1u);
    EXPECT_NE(r.host.notes[0].find("a conta não tem permissão para renomear arquivos nesta pasta"),
              std::string::npos)
        << r.host.notes[0];
    const std::vector<std::string> left = namesIn(r.remoteFolder());
    // One temporary copy, and none for PQS_2: the round does not go past PQS_1.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".PQS_1.txt.", 0), 0u) << left[0];
    EXPECT_TRUE(r.clock.sleeps.empty());
}

// Two installations may queue answers under the same name. What the first one delivered belongs to the maker:
// the second one's file neither replaces it, nor is added onto it, nor has it deleted; it waits under its own
// name, and the rest of its queue still goes.
TEST(SurveyUpload, AFileWhoseNameTheServerAlreadyHasWaitsAndTheOthersGo) {
    SurveyRun r;
    const std::string first1 = "respostas da primeira instalação, arquivo 1";
    const std::string first3 = "respostas da primeira instalação, arquivo 3";
    r.add("PQS_20261210_0001.txt", first1);
    r.add("PQS_20261210_0003.txt", first3);
    r.run();
    ASSERT_TRUE(namesIn(r.queueFolder()).empty()) << "the first installation delivered";

    OtherInstallation second(r);
    const std::string secondsOwn = "a segunda instalação";
    second.add("PQS_20261210_0001.txt", secondsOwn);
    second.add("PQS_20261210_0002.txt", "arquivo 2");
    // Differs from a delivered name only in case; it is expected to wait like an exact match.
    second.add("pqs_20261210_0003.TXT", "só a caixa difere: um servidor Windows o tomaria pelo mesmo");
    second.upload.uploadSurveys();

    EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_20261210_0001.txt"), first1);
    EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_20261210_0003.txt"), first3);
    EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_20261210_0002.txt"), "arquivo 2");
    EXPECT_EQ(namesIn(r.remoteFolder()),
              (std::vector<std::string>{"PQS_20261210_0001.txt", "PQS_20261210_0002.txt", "PQS_20261210_0003.txt"}));
    EXPECT_EQ(namesIn(second.queueFolder()),
              (std::vector<std::string>{"PQS_20261210_0001.txt", "pqs_20261210_0003.TXT"}));
    // One observation per waiting file, each naming the file as queued.
    EXPECT_EQ(second.host.observations,
              (std::vector<std::string>{"Já existe no servidor um arquivo com o nome PQS_20261210_0001.txt; o arquivo "
                                        "fica na pasta PESQUISA e será enviado quando o nome estiver livre.",
                                        "Já existe no servidor um arquivo com o nome pqs_20261210_0003.TXT; o arquivo "
                                        "fica na pasta PESQUISA e será enviado quando o nome estiver livre."}));
    EXPECT_TRUE(second.clock.sleeps.empty());
    // Two waiting notes plus the OK line for 0002, in name order.
    ASSERT_EQ(second.host.notes.size(), 3u);
    EXPECT_EQ(second.host.notes[0].rfind("PQS_20261210_0001.txt FALHA Já existe no servidor", 0), 0u);

    // Told once, not every minute; told again once the file's lot changed.
    second.host.notes.clear();
    // A round with the same waiting files journals nothing again.
    second.upload.uploadSurveys();
    EXPECT_TRUE(second.host.notes.empty());
    // Freeing the name lets the next round deliver the second installation's own file, journaled
    // with its byte count.
    fs::remove(r.remoteFolder() / "PQS_20261210_0001.txt");
    second.upload.uploadSurveys();
    EXPECT_EQ(second.host.notes, std::vector<std::string>{"PQS_20261210_0001.txt OK enviado (" +
                                                          std::to_string(secondsOwn.size()) + " bytes)"});
    EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_20261210_0001.txt"), secondsOwn);
}

// The listing before the upload is not enough: another installation may deliver its file while ours travels.
TEST(SurveyUpload, AFileOfTheSameNameThatArrivesDuringTheUploadIsKept) {
    SurveyRun r;
    r.add("PQS_1.txt", std::string(2000000, 'b'));
    const std::string theirs = "entregue pela outra instalação durante o envio";
    // The cancel check serves as a hook called during the transfer: once the server has some of
    // our bytes, it writes the other installation's file under the final name; returning false
    // lets the upload continue.
    r.ftp.setCancelCheck([&] {
        if (r.server.largestFileSize() > 0 && !fs::exists(r.remoteFolder() / "PQS_1.txt")) {
            writeBytes(r.remoteFolder() / "PQS_1.txt", theirs);
        }
        return false;
    });

    r.run();

    // The rename did not overwrite their file, our temporary file was removed, and ours stays
    // queued.
    EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_1.txt"), theirs);
    EXPECT_EQ(namesIn(r.remoteFolder()), std::vector<std::string>{"PQS_1.txt"}) << "our temporary file is gone";
    EXPECT_EQ(namesIn(r.queueFolder()), std::vector<std::string>{"PQS_1.txt"});
}

// The monitor is ending while a stalled server holds the upload: it does not wait for the stall time-out, and
// the file stays queued for the next start.
TEST(SurveyUpload, AnEndingMonitorStopsAStalledUploadAndKeepsTheQueue) {
    // The server stops answering after 100000 bytes of the 2000000-byte file; the cancel check
    // reports true once that happens.
    SurveyRun r(FtpServerOptions{.stallUploadAfter = 100000});
    r.add("PQS_1.txt", std::string(2000000, 'x'));
    r.add("PQS_2.txt", "2");
    r.ftp.setCancelCheck([&] { return r.server.stalled(); });

    const auto start = std::chrono::steady_clock::now();
    r.run();
    // The 20-second bound only guards against a hang; cancellation is expected to come far sooner.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "hang guard only";

    EXPECT_EQ(namesIn(r.queueFolder()), (std::vector<std::string>{"PQS_1.txt", "PQS_2.txt"}));
    // PQS_2 is never reached: cancellation ends the whole round.
    EXPECT_EQ(r.host.processed, std::vector<std::string>{"PQS_1.txt"}) << "the round stops";
    EXPECT_EQ(r.host.observation, kCancelled);
    EXPECT_EQ(r.host.notes, std::vector<std::string>{std::string("PQS_1.txt FALHA aguarda o próximo ciclo: ") +
                                                     kCancelled});
    EXPECT_TRUE(r.clock.sleeps.empty());
    EXPECT_FALSE(r.ftp.connected());
}

// Only names starting with PQS_ in any case and ending in .txt, .TXT or .txt2 are sent; ERRO
// files, other extensions, other prefixes such as nota.txt and folders stay.
TEST(SurveyUpload, SendsTxtTXTAndTxt2FilesAndLeavesEverythingElse) {
    SurveyRun r;
    for (const char* name : {"PQS_1.txt", "PQS_2.TXT", "PQS_3.txt2", "ERROPQS_4.txt", "PQS_5.csv", "nota.txt"}) {
        r.add(name, name);
    }
    fs::create_directory(r.queueFolder() / "PQS_6.txt");

    r.run();

    EXPECT_EQ(namesIn(r.remoteFolder()), (std::vector<std::string>{"PQS_1.txt", "PQS_2.TXT", "PQS_3.txt2"}));
    EXPECT_EQ(namesIn(r.queueFolder()),
              (std::vector<std::string>{"ERROPQS_4.txt", "PQS_5.csv", "PQS_6.txt", "nota.txt"}));
}

// Neither case connects: the log shows no USER.
TEST(SurveyUpload, AnAbsentOrEmptySurveyFolderMakesNoConnection) {
    for (const bool absent : {true, false}) {
        SCOPED_TRACE(absent ? "absent" : "empty");
        SurveyRun r;
        if (absent) {
            fs::remove(r.queueFolder());
        }

        r.run();

        // An absent queue folder is created by the round.
        EXPECT_TRUE(fs::is_directory(r.queueFolder()));
        EXPECT_EQ(r.host.statusCodes, (std::vector<unsigned>{kStatusSendingSurveys, kStatusSleeping}));
        EXPECT_EQ(r.server.log().find("<- USER"), std::string::npos) << r.server.log();
    }
}

TEST(SurveyUpload, ASurveyFolderThatCannotBeCreatedStopsTheCycleWithItsMessage) {
    ScratchFolder scratch;
    // A file where the data folder's PESQUISA parent should be, so the queue folder cannot be
    // created.
    writeBytes(scratch.path() / "Dados", "um arquivo, não uma pasta");
    const std::string dataFolder = (scratch.path() / "Dados").string() + "/";
    RecordingSurveyHost host(dataFolder);
    FtpClient ftp;
    test::FakeClock clock;

    try {
        SurveyUpload(host, ftp, clock, SurveyAccount{"127.0.0.1", 21, "u", "p"}).uploadSurveys();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Não pode ser Criado o Diretório " + dataFolder + "PESQUISA");
    }
    // The error comes before any status is set.
    EXPECT_TRUE(host.statusCodes.empty());
}

TEST(SurveyUpload, AnUnreachableServerKeepsEveryFileQueuedForTheNextCycle) {
    // A local port that refuses connections, for the first case.
    test::RefusingPort refusing;
    const struct {
        const char* what;
        FtpServerOptions options;
        bool remoteFolder;
        bool refused;
    } cases[] = {
        {"connection refused", {}, true, true},
        {"login refused", {.refuseLogin = true}, true, false},
        {"remote folder missing", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SurveyRun r(c.options);
        if (!c.remoteFolder) {
            fs::remove(r.remoteFolder());
        }
        if (c.refused) {
            r.account.port = refusing.port();
        }
        r.add("PQS_1.txt", "1");
        r.add("PQS_2.txt", "2");

        r.run();

        EXPECT_EQ(namesIn(r.queueFolder()), (std::vector<std::string>{"PQS_1.txt", "PQS_2.txt"}));
        // The round stops at the first file, since every later file would meet the same server.
        EXPECT_EQ(r.host.processed, std::vector<std::string>{"PQS_1.txt"}) << "the round stops at the first file";
        ASSERT_EQ(r.host.observations.size(), 1u);
        EXPECT_NE(r.host.observation, kSurveyUploadFailed);
        EXPECT_NE(r.host.observation.find("servidor FTP"), std::string::npos) << r.host.observation;
        // The observation never repeats the password.
        EXPECT_EQ(r.host.observation.find(r.account.password), std::string::npos);
        EXPECT_EQ(r.host.statusCodes, (std::vector<unsigned>{kStatusSendingSurveys, kStatusSleeping}));
        EXPECT_TRUE(r.clock.sleeps.empty());
        EXPECT_FALSE(r.ftp.connected());
    }
}

TEST(SurveyUpload, AFileThatCannotBeSetAsideIsTriedOncePerRound) {
    SurveyRun r;
    // Both names contain a backslash, so both must be set aside.
    r.add("PQS_1\\a.txt", "1");  // names no FTP server can take
    r.add("PQS_2\\b.txt", "2");
    // A folder in the way of the set-aside name: the rename fails and the first file stays in the queue.
    fs::create_directories(r.queueFolder() / "ERROPQS_1\\a.txt" / "ocupada");

    r.run();

    EXPECT_EQ(namesIn(r.queueFolder()),
              (std::vector<std::string>{"ERROPQS_1\\a.txt", "ERROPQS_2\\b.txt", "PQS_1\\a.txt"}));
    EXPECT_EQ(r.host.processed, (std::vector<std::string>{"PQS_1\\a.txt", "PQS_2\\b.txt"}));
    // Each file is tried once in the round and each failure pauses 3000 ms, even though the first
    // could not be set aside.
    EXPECT_EQ(r.clock.sleeps, (std::vector<std::chrono::milliseconds>{3000ms, 3000ms}));
    EXPECT_EQ(r.host.statusCodes.back(), kStatusSleeping);
}

TEST(SurveyUpload, UsesTheSurveyAccountsPortAndPassiveModeWhateverTheClientWasLeftWith) {
    SurveyRun r;
    FtpTestServer reportServer;
    FtpSettings reportSettings = reportServer.settings();
    reportSettings.passive = false;
    r.ftp.setSettings(reportSettings);
    // The client is left connected to another server in active mode before the round.
    r.ftp.connect();  // a report upload left its connection open, in active mode
    r.add("PQS_1.txt", "1");

    r.run();

    EXPECT_EQ(readBytes(r.remoteFolder() / "PQS_1.txt"), "1");
    // The round switches the client to the survey account's port and passive mode; the survey
    // server's log shows no PORT or EPRT.
    EXPECT_EQ(r.ftp.settings().port, r.server.port());
    EXPECT_TRUE(r.ftp.settings().passive);
    const std::string log = r.server.log();
    EXPECT_EQ(log.find("<- EPRT"), std::string::npos) << log;
    EXPECT_EQ(log.find("<- PORT"), std::string::npos) << log;
    EXPECT_FALSE(r.ftp.connected());
}

}  // namespace
}  // namespace velmora
