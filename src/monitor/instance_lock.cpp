#include "monitor/instance_lock.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <string_view>

#include "common/file_descriptor.h"
#include "common/file_error.h"
#include "common/platform_files.h"
#include "common/text.h"
#include "common/text_encoding.h"
#include "common/text_file.h"
#include "common/utf8_path.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Far more than a lock holds: a file this long was not written by a monitor.
constexpr std::size_t kLongestLock = 64 * 1024;

// Microseconds of the system clock when the run's lock was made.
std::string runMark() {
    const auto stamp =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    return std::to_string(stamp.count());
}

// The second line up to the process number, as written: the computer's name in Windows-1252.
std::string writerLineStart() { return utf8ToWindows1252("Computador " + platform::computerName() + ", processo "); }
constexpr std::string_view kMarkStart = ", marca ";

std::string lockBytes(const std::string& programPath, const std::string& mark) {
    return utf8ToWindows1252("Este arquivo indica que o monitor " + programPath + " está em execução.") + "\r\n" +
           writerLineStart() + std::to_string(platform::processNumber()) + std::string(kMarkStart) + mark + "\r\n";
}

// The whole of `text` as a number; nothing when it is anything else.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text) {
    Number number{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(number) : std::nullopt;
}

// Writes the lock's bytes into a new file (CreateNew) or over the existing one; 0 or the errno value. A new file
// that could not be written whole is removed: a lock cut short by a full disk would block the next start for
// nothing.
int writeLockFile(const fs::path& file, platform::OpenMode mode, const std::string& bytes) {
    FileDescriptor descriptor(platform::openFile(file, mode));
    if (!descriptor.valid()) {
        return errno;
    }
    int error = descriptor.writeAll(bytes);
    if (const int closing = descriptor.close(); error == 0) {
        error = closing;
    }
    if (error != 0 && mode == platform::OpenMode::CreateNew) {
        platform::removeFile(file);
    }
    return error;
}

}  // namespace

std::string lockFileName(const std::string& programPath) {
    const auto lastSeparator = programPath.rfind(fs::path::preferred_separator);
    const std::string fileName =
        trimmed(lastSeparator == std::string::npos ? programPath : programPath.substr(lastSeparator + 1));
    const auto lastDot = fileName.rfind('.');
    return (lastDot == std::string::npos ? fileName : fileName.substr(0, lastDot)) + ".lock";
}

std::optional<LocalLockWriter> writerOnThisComputer(const std::string& lockBytes) {
    const auto firstEnd = lockBytes.find("\r\n");
    if (firstEnd == std::string::npos) {
        return std::nullopt;
    }
    const auto secondEnd = lockBytes.find("\r\n", firstEnd + 2);
    const std::string_view second =
        std::string_view(lockBytes).substr(firstEnd + 2, secondEnd == std::string::npos ? std::string::npos
                                                                                         : secondEnd - firstEnd - 2);
    const std::string start = writerLineStart();
    const auto markAt = second.find(kMarkStart);
    if (!second.starts_with(start) || markAt == std::string_view::npos) {
        return std::nullopt;
    }
    const auto process = wholeNumber<long>(second.substr(start.size(), markAt - start.size()));
    const auto mark = wholeNumber<long long>(second.substr(markAt + kMarkStart.size()));
    if (!process || !mark || *process <= 0) {
        return std::nullopt;
    }
    return LocalLockWriter{*process, std::chrono::system_clock::time_point(std::chrono::duration_cast<
                                        std::chrono::system_clock::duration>(std::chrono::microseconds(*mark)))};
}

bool lockFileExists(const std::string& programPath, const std::string& folder) {
    return fs::exists(utf8Path(folder + lockFileName(programPath)));
}

std::optional<LockSighting> lookAtLock(const fs::path& file) {
    try {
        LockSighting seen{readFileStart(file, kLongestLock), {}};
        std::error_code error;
        seen.writtenAt = fs::last_write_time(file, error);
        return error ? std::nullopt : std::optional(std::move(seen));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

InstanceLock::InstanceLock(fs::path file, const std::string& programPath)
    : file_(std::move(file)), runMark_(runMark()), bytes_(lockBytes(programPath, runMark_)) {}

bool InstanceLock::create() {
    const std::lock_guard guard(mutex_);
    const int error = writeLockFile(file_, platform::OpenMode::CreateNew, bytes_);
    if (error == EEXIST) {
        return false;
    }
    if (error != 0) {
        throw std::runtime_error(fileErrorMessage("gravar", file_, error));
    }
    return true;
}

bool InstanceLock::takeOver(const LockSighting& seen) {
    const std::lock_guard guard(mutex_);
    const fs::path aside = file_.parent_path() / utf8Path(utf8Text(file_.filename()) + "." +
                                                          std::to_string(platform::processNumber()) + "." +
                                                          runMark_ + ".assumida");
    if (const int error = platform::renameWithoutReplacing(file_, aside); error != 0) {
        if (error == ENOENT || error == EBUSY) {
            return false;  // another start moved it first, or its monitor is writing it this moment
        }
        throw std::runtime_error(fileErrorMessage("renomear", file_, error));
    }
    const auto moved = lookAtLock(aside);
    if (!moved || moved->bytes != seen.bytes || moved->writtenAt != seen.writtenAt) {
        // Another start's lock, or one its monitor rewrote after all: it goes back, unless its monitor, finding it
        // gone, has written it again already.
        if (platform::renameWithoutReplacing(aside, file_) != 0) {
            platform::removeFile(aside);
        }
        return false;
    }
    const int error = writeLockFile(file_, platform::OpenMode::CreateNew, bytes_);
    platform::removeFile(aside);
    if (error == EEXIST) {
        return false;  // its monitor came back and wrote it again
    }
    if (error != 0) {
        throw std::runtime_error(fileErrorMessage("gravar", file_, error));
    }
    return true;
}

// The lock's bytes, or why they do not prove anything.
std::optional<InstanceLock::Check> InstanceLock::readOwnBytes(std::string& bytes) const {
    try {
        bytes = readFileStart(file_, kLongestLock);
        return std::nullopt;
    } catch (const std::runtime_error& error) {
        return Check{Standing::Unproven, error.what()};
    }
}

InstanceLock::Check InstanceLock::refresh() {
    const std::lock_guard guard(mutex_);
    if (released_) {
        return {Standing::Unproven, "O arquivo de trava " + utf8Text(file_) + " já foi removido: o monitor está sendo encerrado."};
    }
    std::error_code missing;
    if (!fs::exists(file_, missing) && !missing) {
        const int error = writeLockFile(file_, platform::OpenMode::CreateNew, bytes_);
        if (error == 0) {
            return {};
        }
        if (error != EEXIST) {
            return {Standing::Unproven, fileErrorMessage("gravar", file_, error)};
        }
        // Another start wrote one in between: it is looked at below.
    }
    std::string found;
    if (auto unreadable = readOwnBytes(found)) {
        return *unreadable;
    }
    if (found != bytes_) {
        return {Standing::TakenByAnother, "O arquivo de trava " + utf8Text(file_) + " foi gravado por outro monitor."};
    }
    // Writing the same bytes again gives the lock the folder's time of now.
    if (const int error = writeLockFile(file_, platform::OpenMode::WriteExisting, bytes_); error != 0) {
        return {Standing::Unproven, fileErrorMessage("gravar", file_, error)};
    }
    return {};
}

std::optional<std::string> InstanceLock::release() {
    const std::lock_guard guard(mutex_);
    std::string found;
    if (const auto unreadable = readOwnBytes(found)) {
        std::error_code ignored;
        if (fs::exists(file_, ignored)) {
            return unreadable->problem;
        }
    } else if (found == bytes_) {
        std::error_code error;
        if (!fs::remove(file_, error) && error) {
            return fileErrorMessage("excluir", file_, platform::errnoOf(error));
        }
    }
    // Gone, or another monitor's now: a refresh after this would put back the lock of a run that is ending.
    released_ = true;
    return std::nullopt;
}

}  // namespace velmora
