#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/utf8_path.h"

namespace velmora::test {

// The file's bytes as they are on disk; empty for a file that cannot be read.
inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content with exactly these bytes.
inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// As many bytes as a workbook of that size has, of every value, with the line ends of both kinds that a text-mode
// transfer would change.
inline std::string binaryBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7919 + i / 251) % 256);
    }
    return bytes.replace(0, 6, "PK\r\n\n\r");
}

// Names in a folder, sorted; none when the folder is missing.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(utf8Text(entry.path().filename()));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace velmora::test
