#include "common/running_process.h"

#include <windows.h>

#include <memory>
#include <string>

#include "common/platform_files.h"

namespace velmora::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using ProcessHandle = std::unique_ptr<void, HandleCloser>;

std::chrono::system_clock::time_point fromFileTime(const FILETIME& time) {
    // FILETIME counts 100-nanosecond steps from 1601; the system clock counts from 1970.
    constexpr long long kStepsFrom1601To1970 = 116444736000000000LL;
    const long long steps =
        (static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime) - kStepsFrom1601To1970;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(steps * 100)));
}

bool sameFileName(const std::wstring& path, const std::wstring& name) {
    const auto separator = path.find_last_of(L"\\/");
    const std::wstring fileName = separator == std::wstring::npos ? path : path.substr(separator + 1);
    return ::CompareStringOrdinal(fileName.c_str(), static_cast<int>(fileName.size()), name.c_str(),
                                  static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool stillRunsThisProgram(long number, std::chrono::system_clock::time_point begunBy) {
    if (number <= 0) {
        return true;  // not a process number: nothing is known of it
    }
    const ProcessHandle process(
        ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(number)));
    if (!process) {
        // No such process; any other refusal (another account's process) leaves it running as far as is known.
        return ::GetLastError() != ERROR_INVALID_PARAMETER;
    }
    // A process that ended is still there as long as somebody holds a handle to it.
    DWORD exitCode = 0;
    if (::GetExitCodeProcess(process.get(), &exitCode) && exitCode != STILL_ACTIVE) {
        return false;
    }
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (::QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) {
        image.resize(length);
        if (!sameFileName(image, runningProgramFile().filename().wstring())) {
            return false;
        }
    }
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
        return true;
    }
    return fromFileTime(created) <= begunBy + kProcessStartSlack;
}

}  // namespace velmora::platform
