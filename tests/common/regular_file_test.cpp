/*
 * Checks that every file reader and every platform open mode refuses a folder, a FIFO or a device
 * promptly with a message naming what stands there, that whole-file reads refuse a file over their
 * size limit, and that start and end reads return only the bytes asked for. `standIns()` builds
 * each non-file under a scratch folder, and each reader is wrapped as a `Reader` that turns a
 * throw or a kept problem into its message. `test::finishedWithin` runs each attempt under
 * `kWatchdog` and gives no value if the attempt is still waiting, so a reader that blocks fails
 * the test instead of hanging it. The scratch folder is held by a `shared_ptr` captured in the
 * lambda, so it outlives a thread that is left behind.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/file_copy.h"
#include "common/file_descriptor.h"
#include "common/file_error.h"
#include "common/ini_file.h"
#include "common/platform_files.h"
#include "common/text_file.h"
#include "common/utf8_path.h"
#include "support/file_bytes.h"
#include "support/finished_within.h"
#include "support/thrown_message.h"
#include "support/scratch_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: a refusal takes milliseconds, a fault waits for good.
constexpr auto kWatchdog = 10s;

// What may stand where a file is expected: made in `folder` under `name`, it gives the path the readers are given.
struct StandIn {
    const char* name;
    fs::path (*make)(const fs::path& folder, const std::string& name);
    // The text expected after the colon in a reader's message, and from `fileErrorReason` for an
    // open that failed.
    const char* reason;
};

// Shared by several kinds: the folder case, and every device case whether it is a symlink to /dev
// or Windows' NUL, expect these same words.
const char* const kFolderReason = "não é um arquivo comum, e sim uma pasta";
const char* const kDeviceReason = "não é um arquivo comum, e sim um dispositivo";

std::vector<StandIn> standIns() {
    std::vector<StandIn> kinds = {
        {"a folder",
         [](const fs::path& folder, const std::string& name) {
             fs::create_directory(folder / name);
             return folder / name;
         },
         kFolderReason},
    };
#ifdef _WIN32
    // A Unix FIFO is no file a Windows program sees; a device name is, in any folder.
    kinds.push_back({"the NUL device", [](const fs::path& folder, const std::string&) { return folder / "NUL"; },
                     kDeviceReason});
#else
    kinds.push_back({"a FIFO",
                     [](const fs::path& folder, const std::string& name) {
                         // A failed `mkfifo` only fails this expectation; the path is still
                         // returned and the readers still run on it.
                         EXPECT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
                         return folder / name;
                     },
                     "não é um arquivo comum, e sim uma fila FIFO (pipe)"});
    kinds.push_back({"/dev/zero",
                     [](const fs::path& folder, const std::string& name) {
                         // A symlink to a device is expected to give the device reason, so the
                         // check must look through the link; reading /dev/zero would never reach
                         // an end.
                         fs::create_symlink("/dev/zero", folder / name);
                         return folder / name;
                     },
                     kDeviceReason});
    kinds.push_back({"/dev/null",
                     [](const fs::path& folder, const std::string& name) {
                         fs::create_symlink("/dev/null", folder / name);
                         return folder / name;
                     },
                     kDeviceReason});
#endif
    // Four kinds on POSIX (folder, FIFO, /dev/zero, /dev/null) and two on Windows (folder, NUL).
    return kinds;
}

// What the reader told of the file: the message of what it threw, or of a problem it keeps.
using Reader = std::function<std::string(const fs::path& file)>;

// `name` goes only into `SCOPED_TRACE`, to tell which reader failed.
struct NamedReader {
    const char* name;
    Reader read;
};

// These read the whole file, so the huge-file test expects each of them to refuse by size; the
// part readers are left out of that test.
std::vector<NamedReader> wholeFileReaders() {
    return {
        {"readFileBytes", [](const fs::path& file) { return test::thrownMessage([&] { readFileBytes(file); }); }},
        {"readTextFile", [](const fs::path& file) { return test::thrownMessage([&] { readTextFile(file); }); }},
        {"readTextFilePreferringUtf8",
         [](const fs::path& file) { return test::thrownMessage([&] { readTextFilePreferringUtf8(file); }); }},
        {"readFirstLine", [](const fs::path& file) { return test::thrownMessage([&] { readFirstLine(file); }); }},
        // An INI file that cannot be read behaves as an empty one, and tells why.
        {"IniFile", [](const fs::path& file) { return IniFile(file).problem(); }},
    };
}

std::vector<NamedReader> partReaders() {
    return {
        {"readFileStart", [](const fs::path& file) { return test::thrownMessage([&] { readFileStart(file, 16); }); }},
        {"readFileEnd", [](const fs::path& file) { return test::thrownMessage([&] { readFileEnd(file, 16); }); }},
        {"readFirstLine of the first bytes",
         [](const fs::path& file) { return test::thrownMessage([&] { readFirstLine(file, 4096); }); }},
        {"copyFileReplacing",
         [](const fs::path& file) {
             // The copy goes next to the source, where the refusal test checks that no `copia.txt`
             // was left.
             return test::thrownMessage([&] { copyFileReplacing(file, file.parent_path() / "copia.txt"); });
         }},
    };
}

TEST(RegularFileTest, EveryReaderRefusesAFifoAFolderOrADeviceAtOnceNamingIt) {
    std::vector<NamedReader> readers = wholeFileReaders();
    for (auto& reader : partReaders()) {
        readers.push_back(std::move(reader));
    }
    for (const StandIn& kind : standIns()) {
        for (const NamedReader& reader : readers) {
            SCOPED_TRACE(std::string(kind.name) + ", " + reader.name);
            // Shared with the reader's thread, which a fault leaves behind.
            const auto folder = std::make_shared<ScratchFolder>();
            const fs::path file = kind.make(folder->path(), "Conectado.txt");
            // `folder` and `file` are captured by value so that a reader still blocked after the
            // watchdog keeps its scratch folder alive.
            const auto message = test::finishedWithin(kWatchdog, [folder, file, read = reader.read] { return read(file); });
            ASSERT_TRUE(message.has_value()) << "still waiting after " << kWatchdog.count() << " s";
            EXPECT_EQ(*message, "Não foi possível ler o arquivo " + utf8Text(file) + ": " + kind.reason);
            // Only the copying reader could create this; a refused source must leave no partial
            // copy.
            EXPECT_FALSE(fs::exists(folder->path() / "copia.txt"));
        }
    }
}

TEST(RegularFileTest, OnlyARegularFileOpensInAnyModeAndNothingWaits) {
    const struct {
        const char* name;
        platform::OpenMode mode;
    } modes[] = {
        {"Read", platform::OpenMode::Read},
        {"ReadExclusive", platform::OpenMode::ReadExclusive},
        {"WriteExisting", platform::OpenMode::WriteExisting},
        {"CreateOrTruncate", platform::OpenMode::CreateOrTruncate},
        {"Append", platform::OpenMode::Append},
    };
    for (const StandIn& kind : standIns()) {
        for (const auto& m : modes) {
            SCOPED_TRACE(std::string(kind.name) + ", " + m.name);
            const auto folder = std::make_shared<ScratchFolder>();
            const fs::path file = kind.make(folder->path(), "velmoraMonitorPublicacao.log");
            // `errno` is read on the opening thread, before `FileDescriptor` is destroyed at the
            // end of the lambda.
            const auto error = test::finishedWithin(kWatchdog, [folder, file, mode = m.mode] {
                const FileDescriptor descriptor(platform::openFile(file, mode));
                return descriptor.valid() ? 0 : errno;
            });
            ASSERT_TRUE(error.has_value()) << "still waiting after " << kWatchdog.count() << " s";
            EXPECT_EQ(fileErrorReason(*error), kind.reason);
        }
        // The stream opener is tried once per kind, outside the loop over modes.
        SCOPED_TRACE(kind.name);
        const auto folder = std::make_shared<ScratchFolder>();
        const fs::path file = kind.make(folder->path(), "PQS_1.txt");
        const auto error = test::finishedWithin(kWatchdog, [folder, file] {
            // `fclose` as the deleter closes the stream if one did open; a null stream is not
            // passed to it.
            const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(platform::openStreamForReading(file),
                                                                       &std::fclose);
            return stream ? 0 : errno;
        });
        ASSERT_TRUE(error.has_value()) << "still waiting after " << kWatchdog.count() << " s";
        EXPECT_EQ(fileErrorReason(*error), kind.reason) << "the stream a file is uploaded from";
    }

    // A regular file, and a new one where the mode makes it, open as they always did.
    ScratchFolder folder;
    const fs::path file = folder / "trava.lock";
    // The file is removed before each mode, so both CreateNew and Append must create it;
    // `writeAll` returning 0 counts as success.
    for (const auto mode : {platform::OpenMode::CreateNew, platform::OpenMode::Append}) {
        fs::remove(file);
        const FileDescriptor created(platform::openFile(file, mode));
        ASSERT_TRUE(created.valid()) << fileErrorReason(errno);
        EXPECT_EQ(created.writeAll("linha\r\n"), 0);
    }
    // CreateNew on a name that exists must fail, with `errno` set to EEXIST.
    EXPECT_FALSE(FileDescriptor(platform::openFile(file, platform::OpenMode::CreateNew)).valid());
    EXPECT_EQ(errno, EEXIST) << "a name already taken";
    // Every mode in `modes` opens an existing regular file.
    for (const auto& m : modes) {
        EXPECT_TRUE(FileDescriptor(platform::openFile(file, m.mode)).valid()) << m.name << ": " << fileErrorReason(errno);
    }
}

TEST(RegularFileTest, AFileOverItsReadersLimitIsRefusedWithItsSizeAndTheLimit) {
    ScratchFolder folder;
    const fs::path file = folder / "velmoraMonitorPublicacao.ca.pem";
    test::writeBytes(file, "0123456789");
    // The limit is inclusive: 10 bytes under a limit of 10 are read, and 11 are refused with both
    // numbers in the message.
    EXPECT_EQ(readFileBytes(file, 10), "0123456789") << "as large as the limit";
    test::writeBytes(file, "0123456789A");
    EXPECT_EQ(test::thrownMessage([&] { readFileBytes(file, 10); }),
              "Não foi possível ler o arquivo " + utf8Text(file) + ": o arquivo tem 11 bytes, acima do limite de 10 bytes");
}

TEST(RegularFileTest, AHugeFileIsRefusedByItsSizeOrOnlyItsStartOrEndIsRead) {
    const auto folder = std::make_shared<ScratchFolder>();
    const fs::path file = folder->path() / "velmora.ini";
    test::writeBytes(file, "");
    // 2,147,483,648 is one past the largest 32-bit signed value; the message shows it against the
    // 1,048,576-byte limit the whole-file readers apply here, both written with dots between
    // thousands.
    fs::resize_file(file, 2'147'483'648);  // sparse: it takes no room on the disk
    for (const NamedReader& reader : wholeFileReaders()) {
        SCOPED_TRACE(reader.name);
        const auto message = test::finishedWithin(kWatchdog, [folder, file, read = reader.read] { return read(file); });
        ASSERT_TRUE(message.has_value()) << "still reading after " << kWatchdog.count() << " s";
        EXPECT_EQ(*message, "Não foi possível ler o arquivo " + utf8Text(file) +
                                ": o arquivo tem 2.147.483.648 bytes, acima do limite de 1.048.576 bytes");
    }
    // The part readers must finish quickly on the same 2 GB file, reading only 16 bytes or at most
    // 4096 bytes for the first line.
    const auto parts = test::finishedWithin(kWatchdog, [folder, file] {
        return std::vector<std::string>{readFileStart(file, 16), readFileEnd(file, 16), readFirstLine(file, 4096)};
    });
    ASSERT_TRUE(parts.has_value()) << "still reading after " << kWatchdog.count() << " s";
    // A file extended by `resize_file` reads as zero bytes, so both its first and its last 16
    // bytes are NULs; the first-line result is not checked.
    EXPECT_EQ((*parts)[0], std::string(16, '\0'));
    EXPECT_EQ((*parts)[1], std::string(16, '\0'));
}

TEST(RegularFileTest, TheStartOrTheEndOfAFile) {
    ScratchFolder folder;
    const fs::path file = folder / "velmoraMonitorPublicacao.log";
    test::writeBytes(file, "linha 1\r\nlinha 2\r\n");
    EXPECT_EQ(readFileStart(file, 7), "linha 1");
    // The 18-byte file ends in its 9 bytes "linha 2\r\n"; a count larger than the file gives the
    // whole file from either end.
    EXPECT_EQ(readFileEnd(file, 9), "linha 2\r\n");
    EXPECT_EQ(readFileStart(file, 100), "linha 1\r\nlinha 2\r\n");
    EXPECT_EQ(readFileEnd(file, 100), "linha 1\r\nlinha 2\r\n");
    test::writeBytes(file, "");
    // An empty file gives an empty end without failing.
    EXPECT_EQ(readFileEnd(file, 9), "");
}

}  // namespace
}  // namespace velmora
