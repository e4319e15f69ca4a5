#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// The reason of a failed file operation in the user's language; strerror would answer in English.
std::string fileErrorReason(int errnoValue);

// "Não foi possível <action> o arquivo <path>: <reason>", the text of a file error that the user reads.
std::string fileErrorMessage(std::string_view action, const std::filesystem::path& path, int errnoValue);

// The reason for a file larger than its reader takes, with its size (negative: not known) and the limit.
std::string fileTooLargeReason(long long size, std::size_t limit);

// A failed file operation: the text the user reads, and the error number for callers that tell cases apart (a
// file another program holds open waits, one that cannot be read at all does not).
class FileError : public std::runtime_error {
public:
    FileError(const std::string& message, int errnoValue, std::string reason = {})
        : std::runtime_error(message), errnoValue_(errnoValue), reason_(std::move(reason)) {}
    int errnoValue() const { return errnoValue_; }
    // The message's reason alone, for a caller that words the rest its own way; fileErrorReason's when not given.
    std::string reason() const { return reason_.empty() ? fileErrorReason(errnoValue_) : reason_; }

private:
    int errnoValue_;
    std::string reason_;
};

}  // namespace velmora
