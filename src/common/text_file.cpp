/*
 * Reads and writes files through the platform layer's descriptor calls. Read failures throw
 * FileError; write failures throw std::runtime_error. Every reader opens with openForReading,
 * holds the descriptor in a FileDescriptor, and gathers bytes with readAll, which reads by
 * absolute offset in 64 KiB chunks up to a cap. The text readers decode those bytes only
 * afterwards. The writers encode UTF-8 lines as Windows-1252 with CR LF endings, then either
 * truncate the target in place or go through FileReplacement, where write comes before commit.
 */
#include "common/text_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>

#include "common/file_descriptor.h"
#include "common/file_error.h"
#include "common/file_replacement.h"
#include "common/platform_files.h"
#include "common/text_encoding.h"
#include "common/utf8_path.h"

namespace velmora {

namespace {

// Reads from `offset` on until the end of the file or `maximumBytes`; 0 or the errno value.
int readAll(int descriptor, long long offset, std::string& bytes, std::size_t maximumBytes) {
    char buffer[65536];
    while (bytes.size() < maximumBytes) {
        // Reading at offset plus bytes already held relies on no file position between calls: with
        // offset 1000 and 65536 bytes held, the next read starts at 66536.
        const long long count = platform::readAt(descriptor, offset + static_cast<long long>(bytes.size()), buffer,
                                                 std::min(sizeof buffer, maximumBytes - bytes.size()));
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0) {
            return 0;
        } else {
            // A negative count comes from the platform seek or read, which leave errno set.
            return errno;
        }
    }
    // Reaching the cap is also success; the caller decides whether that many bytes means too much.
    return 0;
}

[[noreturn]] void throwReadError(const std::filesystem::path& path, int errnoValue) {
    throw FileError(fileErrorMessage("ler", path, errnoValue), errnoValue);
}

[[noreturn]] void throwTooLarge(const std::filesystem::path& path, long long size, std::size_t limit) {
    const std::string reason = fileTooLargeReason(size, limit);
    throw FileError("Não foi possível ler o arquivo " + utf8Text(path) + ": " + reason, EFBIG, reason);
}

int openForReading(const std::filesystem::path& path) {
    const int descriptor = platform::openFile(path, platform::OpenMode::Read);
    if (descriptor < 0) {
        throwReadError(path, errno);
    }
    return descriptor;
}

// The size is taken from the open descriptor, so it belongs to the file actually opened; a
// negative size throws with errno.
long long sizeOf(const std::filesystem::path& path, const FileDescriptor& descriptor) {
    const long long size = platform::fileSize(descriptor.get());
    if (size < 0) {
        throwReadError(path, errno);
    }
    return size;
}

std::string encodeLines(const std::vector<std::string>& linesUtf8) {
    std::string bytes;
    for (const auto& line : linesUtf8) {
        bytes += utf8ToWindows1252(line);
        bytes += "\r\n";
    }
    return bytes;
}

[[noreturn]] void throwWriteError(const std::filesystem::path& path, int errnoValue) {
    throw std::runtime_error(fileErrorMessage("gravar", path, errnoValue));
}

}  // namespace

std::string readFileBytes(const std::filesystem::path& path, std::size_t largestBytes) {
    const FileDescriptor descriptor(openForReading(path));
    const long long size = sizeOf(path, descriptor);
    // The check comes before any reading or reserving, so an oversized file costs no memory. The
    // size is never negative here, since sizeOf throws first.
    if (static_cast<unsigned long long>(size) > largestBytes) {
        throwTooLarge(path, size, largestBytes);
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    // One byte past the limit tells a file that grew meanwhile.
    const std::size_t reading = largestBytes < std::numeric_limits<std::size_t>::max() ? largestBytes + 1 : largestBytes;
    if (const int error = readAll(descriptor.get(), 0, bytes, reading)) {
        throwReadError(path, error);
    }
    // More than largestBytes means the file grew after sizeOf; -1 is passed as the size because
    // its real length is not known.
    if (bytes.size() > largestBytes) {
        throwTooLarge(path, -1, largestBytes);
    }
    return bytes;
}

std::string readFileStart(const std::filesystem::path& path, std::size_t firstBytes) {
    const FileDescriptor descriptor(openForReading(path));
    std::string bytes;
    if (const int error = readAll(descriptor.get(), 0, bytes, firstBytes)) {
        throwReadError(path, error);
    }
    return bytes;
}

std::string readFileEnd(const std::filesystem::path& path, std::size_t lastBytes) {
    const FileDescriptor descriptor(openForReading(path));
    const auto size = static_cast<unsigned long long>(sizeOf(path, descriptor));
    // For a 10000-byte file and lastBytes 4096, reading starts at 5904; a file of 4096 bytes or
    // fewer is read from 0.
    const long long start = size > lastBytes ? static_cast<long long>(size - lastBytes) : 0;
    std::string bytes;
    if (const int error = readAll(descriptor.get(), start, bytes, lastBytes)) {
        throwReadError(path, error);
    }
    return bytes;
}

std::string readTextFile(const std::filesystem::path& path, std::size_t largestBytes) {
    return decodeText(readFileBytes(path, largestBytes));
}

std::string readTextFilePreferringUtf8(const std::filesystem::path& path, std::size_t largestBytes) {
    return decodeTextPreferringUtf8(readFileBytes(path, largestBytes));
}

std::string readFirstLine(const std::filesystem::path& path) {
    // The whole file is read, up to kLargestTextFile, and decoded before splitting, so line breaks
    // are found in UTF-8 text.
    const auto lines = splitLines(decodeText(readFileBytes(path)));
    return lines.empty() ? std::string() : lines.front();
}

std::string readFirstLine(const std::filesystem::path& path, std::size_t maximumBytes) {
    const auto lines = splitLines(decodeText(readFileStart(path, maximumBytes)));
    return lines.empty() ? std::string() : lines.front();
}

void writeTextFile(const std::filesystem::path& path, const std::vector<std::string>& linesUtf8) {
    const std::string bytes = encodeLines(linesUtf8);
    // The target is truncated at open, before any byte is written.
    FileDescriptor descriptor(platform::openFile(path, platform::OpenMode::CreateOrTruncate));
    if (!descriptor.valid()) {
        throwWriteError(path, errno);
    }
    if (const int error = descriptor.writeAll(bytes)) {
        throwWriteError(path, error);
    }
    // Closing here, rather than leaving it to the descriptor's owner, lets a close failure be
    // thrown as a write error.
    if (const int error = descriptor.close()) {
        throwWriteError(path, error);
    }
}

void writeTextFileAtomically(const std::filesystem::path& path, const std::vector<std::string>& linesUtf8) {
    // If write throws, commit is never reached.
    FileReplacement replacement(path);
    replacement.write(encodeLines(linesUtf8));
    replacement.commit();
}

}  // namespace velmora
