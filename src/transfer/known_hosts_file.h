#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// The installation's known_hosts file in the server data folder, shared by every machine. Failures throw
// KnownHostsError with the text the user reads, naming the file or the folder.
class KnownHostsFile {
public:
    explicit KnownHostsFile(std::filesystem::path folder);

    std::filesystem::path path() const;
    // Its bytes; empty when the file is not there yet but its folder is.
    std::string text() const;
    // Adds the bytes at the end, never touching what is there, and flushes them to disk. Several machines may add at
    // once: each write lands whole at the end.
    void append(const std::string& bytes) const;

private:
    std::filesystem::path folder_;
};

}  // namespace velmora
