#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "monitor/system_events.h"

namespace velmora {

// The program's own source in the Application log.
inline constexpr wchar_t kEventSourceName[] = L"velmoraMonitorPublicacao";

// Writes the monitor's events into the Application log under the program's source. Writing needs no
// administrator; without the source's registration (done when the service is installed) the log still keeps the
// text, only the viewer shows it less plainly.
class WindowsEventLog {
public:
    WindowsEventLog();
    ~WindowsEventLog();
    WindowsEventLog(const WindowsEventLog&) = delete;
    WindowsEventLog& operator=(const WindowsEventLog&) = delete;

    // Best effort: a log that cannot be written never holds the monitor back.
    void report(const SystemEvent& event) const;

private:
    HANDLE source_ = nullptr;
};

// The source's registry key, naming `program` as the file that holds its messages; a Windows error code, 0 when done.
unsigned long registerEventSource(const std::filesystem::path& program);
// Removes that key; a key that is not there counts as removed.
unsigned long unregisterEventSource();

}  // namespace velmora
