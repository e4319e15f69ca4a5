/*
 * Writes the given known-host lines to a newly created file with a random name in the system
 * temporary folder, and keeps both its path and the form the C library opens. Any failure leaves
 * both paths empty: empty text, no temporary folder, a file that cannot be created, or a failed
 * write or close. A failed write or close also deletes the partial file. The destructor and
 * move-assignment delete the file, and a move leaves its source empty, so only the last owner
 * removes it.
 */
#include "transfer/key_type_file.h"

#include <cstdio>
#include <random>
#include <system_error>
#include <utility>

#include "common/file_descriptor.h"
#include "common/platform_files.h"

namespace velmora {

KeyTypeFile::KeyTypeFile(const std::string& knownHostLines) {
    if (knownHostLines.empty()) {
        return;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        return;
    }
    std::random_device random;
    char name[48];
    // The name takes eight hex digits from one draw of random_device, so the buffer of 48 always
    // holds it.
    std::snprintf(name, sizeof name, "velmora-chaves-%08x.tmp", static_cast<unsigned>(random()));
    const std::filesystem::path file = folder / name;
    // Created new, never through a name someone else left in the shared temporary folder.
    FileDescriptor descriptor(platform::openFile(file, platform::OpenMode::CreateNew));
    if (!descriptor.valid()) {
        return;
    }
    if (descriptor.writeAll(knownHostLines) != 0 || descriptor.close() != 0) {
        std::filesystem::remove(file, error);
        return;
    }
    // The paths are set only after a complete write and close, so a file that exists is always
    // whole.
    file_ = file;
    pathForLibrary_ = platform::pathForCLibrary(file);
}

KeyTypeFile::~KeyTypeFile() { remove(); }

KeyTypeFile::KeyTypeFile(KeyTypeFile&& other) noexcept
    : file_(std::exchange(other.file_, {})), pathForLibrary_(std::exchange(other.pathForLibrary_, {})) {}

KeyTypeFile& KeyTypeFile::operator=(KeyTypeFile&& other) noexcept {
    if (this != &other) {
        remove();
        file_ = std::exchange(other.file_, {});
        pathForLibrary_ = std::exchange(other.pathForLibrary_, {});
    }
    return *this;
}

void KeyTypeFile::remove() noexcept {
    if (!file_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
        file_.clear();
        pathForLibrary_.clear();
    }
}

}  // namespace velmora
