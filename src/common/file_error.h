#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// The reason of a failed file operation in the user's language; strerror would answer in English.
std::string fileErrorReason(int errnoValue);

// "Não foi possível <action> o arquivo <path>: <reason>", the text of a file error that the user reads.
std::string fileErrorMessage(std::string_view action, const std::filesystem::path& path, int errnoValue);

// A failed file operation: the text the user reads, and the error number for callers that tell cases apart (a
// file another program holds open waits, one that cannot be read at all does not).
class FileError : public std::runtime_error {
public:
    FileError(const std::string& message, int errnoValue) : std::runtime_error(message), errnoValue_(errnoValue) {}
    int errnoValue() const { return errnoValue_; }

private:
    int errnoValue_;
};

}  // namespace velmora
