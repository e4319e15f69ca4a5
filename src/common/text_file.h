#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora {

// Far more than any text file the monitor reads (INI files, flag, lock, e-mail template, certificates, host keys);
// a larger one is no such file, and reading it whole could take the memory of the machine.
inline constexpr std::size_t kLargestTextFile = 1024 * 1024;

// The readers below open only regular files and never wait on one (platform::openFile). They throw FileError with a
// Portuguese message naming the file.

// The file's bytes unchanged. A file larger than `largestBytes` is not read: EFBIG, its size and the limit told.
std::string readFileBytes(const std::filesystem::path& path, std::size_t largestBytes = kLargestTextFile);
// Its first `firstBytes` bytes (all of a shorter file); the rest is never read.
std::string readFileStart(const std::filesystem::path& path, std::size_t firstBytes);
// Its last `lastBytes` bytes (all of a shorter file); what comes before is never read.
std::string readFileEnd(const std::filesystem::path& path, std::size_t lastBytes);

// Whole file as UTF-8, decoded by its byte-order mark or else as Windows-1252; as readFileBytes.
std::string readTextFile(const std::filesystem::path& path, std::size_t largestBytes = kLargestTextFile);

// As readTextFile, but a file without byte-order mark that is valid UTF-8 is read as UTF-8.
std::string readTextFilePreferringUtf8(const std::filesystem::path& path,
                                       std::size_t largestBytes = kLargestTextFile);

// First line of the file as UTF-8; empty for an empty file. As readTextFile.
std::string readFirstLine(const std::filesystem::path& path);
// The same, reading no more than the first `maximumBytes` of the file (the line may be cut there).
std::string readFirstLine(const std::filesystem::path& path, std::size_t maximumBytes);

// Writes the lines in Windows-1252, without byte-order mark, each one (the last too) ended by CR LF,
// replacing an existing file. Throws std::runtime_error with a Portuguese message naming the file.
void writeTextFile(const std::filesystem::path& path, const std::vector<std::string>& linesUtf8);

// As writeTextFile, but through a temporary file in the same folder that is flushed to disk and renamed
// over the target, so that a reader sees the old content or the new one, never a part. On failure no
// temporary file is left behind.
void writeTextFileAtomically(const std::filesystem::path& path, const std::vector<std::string>& linesUtf8);

}  // namespace velmora
