/*
 * Wraps a descriptor from openFile in a C stream, so reading through a stream refuses FIFOs,
 * devices and folders just as openFile does.
 */
#include "common/platform_files.h"

#include <stdio.h>

#include <cerrno>

namespace velmora::platform {

std::FILE* openStreamForReading(const std::filesystem::path& path) {
    const int descriptor = openFile(path, OpenMode::Read);
    if (descriptor < 0) {
        return nullptr;
    }
#ifdef _WIN32
    std::FILE* stream = ::_fdopen(descriptor, "rb");
#else
    std::FILE* stream = ::fdopen(descriptor, "rb");
#endif
    if (stream == nullptr) {
        // errno is kept across closeDescriptor, which may change it, so the caller still sees why
        // fdopen failed.
        const int error = errno;
        closeDescriptor(descriptor);
        errno = error;
    }
    return stream;
}

}  // namespace velmora::platform
