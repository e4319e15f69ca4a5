#include "common/platform_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace velmora::platform {

namespace {

// What a path that is not a regular file is, as the errno value that fileErrorReason words; 0 for a regular file.
int notRegularFile(mode_t mode) {
    if (S_ISREG(mode)) {
        return 0;
    }
    if (S_ISDIR(mode)) {
        return EISDIR;
    }
    if (S_ISFIFO(mode)) {
        return ESPIPE;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return ENODEV;
    }
    return ENXIO;  // a socket
}

int openFlags(OpenMode mode) {
    switch (mode) {
    case OpenMode::Read:
    case OpenMode::ReadExclusive:
        return O_RDONLY;
    case OpenMode::WriteExisting:
        return O_WRONLY;
    case OpenMode::CreateNew:
        return O_WRONLY | O_CREAT | O_EXCL;
    case OpenMode::CreateOrTruncate:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::Append:
        return O_WRONLY | O_CREAT | O_APPEND;
    }
    return -1;
}

}  // namespace

int openFile(const std::filesystem::path& path, OpenMode mode) {
    const int flags = openFlags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return -1;
    }
    // A device is not even opened: opening some does something of its own (a tape rewinds, a line hangs up). A new
    // file's name taken by anything stays EEXIST, so that its caller tries another name.
    struct stat status {};
    if (mode != OpenMode::CreateNew && ::stat(path.c_str(), &status) == 0) {
        if (const int error = notRegularFile(status.st_mode)) {
            errno = error;
            return -1;
        }
    }
    // Non-blocking, so that a FIFO put there since cannot hold the open until a writer or reader comes.
    int descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (descriptor < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Only a lease (Samba's oplocks) refuses a non-blocking open of a regular file; a blocking open waits no
        // longer than the system gives the lease holder to let go.
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    }
    if (descriptor < 0) {
        // A FIFO without a reader, or a socket, refuses to be opened for writing.
        int error = errno;
        if (error == ENXIO && ::stat(path.c_str(), &status) == 0 && notRegularFile(status.st_mode) != 0) {
            error = notRegularFile(status.st_mode);
        }
        errno = error;
        return -1;
    }
    int error = ::fstat(descriptor, &status) == 0 ? notRegularFile(status.st_mode) : errno;
    if (error == 0) {
        const int statusFlags = ::fcntl(descriptor, F_GETFL);
        if (statusFlags < 0 || ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

std::string pathForCLibrary(const std::filesystem::path& path) { return path.string(); }

std::string temporaryFolderForCLibrary(const std::filesystem::path& besideFolder) {
    return besideFolder.empty() ? std::string(".") : besideFolder.string();
}

long long readSome(int descriptor, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, size);
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

long long writeSome(int descriptor, const void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::write(descriptor, buffer, size);
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

std::optional<FileIdentity> fileIdentity(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

long long readAt(int descriptor, long long offset, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t count = ::pread(descriptor, buffer, size, static_cast<off_t>(offset));
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

int truncateFile(int descriptor, long long size) {
    return ::ftruncate(descriptor, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

long long fileSize(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

int closeDescriptor(int descriptor) { return ::close(descriptor) == 0 ? 0 : errno; }

int flushToDisk(int descriptor) { return ::fsync(descriptor) == 0 ? 0 : errno; }

int replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // A file system without that rename (a network share): a second name fails where one exists.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

void removeFile(const std::filesystem::path& path) noexcept { ::unlink(path.c_str()); }

void flushFolder(const std::filesystem::path& folder) noexcept {
    const int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

void clearFileError() { errno = 0; }

int lastFileError() { return errno; }

int errnoOf(const std::error_code& error) { return error.value(); }

std::string computerName() {
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string("?");
}

long processNumber() { return static_cast<long>(::getpid()); }

std::filesystem::path runningProgramFile() { return std::filesystem::read_symlink("/proc/self/exe"); }

}  // namespace velmora::platform
