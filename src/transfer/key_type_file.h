#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// The keys recorded for one server, in a file of the temporary folder that libcurl reads so that the SSH session asks
// the server for their type; removed with this object. No file when there is nothing to ask for or it cannot be
// written: the session then takes the type the SSH library prefers.
class KeyTypeFile {
public:
    KeyTypeFile() = default;
    explicit KeyTypeFile(const std::string& knownHostLines);
    ~KeyTypeFile();
    KeyTypeFile(KeyTypeFile&& other) noexcept;
    KeyTypeFile& operator=(KeyTypeFile&& other) noexcept;
    KeyTypeFile(const KeyTypeFile&) = delete;
    KeyTypeFile& operator=(const KeyTypeFile&) = delete;

    // As the C library opens it; empty when there is no file.
    const std::string& pathForLibrary() const { return pathForLibrary_; }

private:
    void remove() noexcept;

    std::filesystem::path file_;
    std::string pathForLibrary_;
};

}  // namespace velmora
