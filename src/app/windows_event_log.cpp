/*
 * Writes SystemEvents to the Windows Application log through a source handle that each
 * WindowsEventLog opens once and closes in its destructor. report maps the level to an event type
 * and passes the text as the single insertion string. The free functions add or remove the
 * source's key under the EventLog Application key, and each returns a Windows error code or 0.
 */
#include "app/windows_event_log.h"

#include "common/wide_text.h"
#include "ui/win32/support.h"

namespace velmora {

namespace {

constexpr wchar_t kSourcesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

// Information, and any value outside the three listed, falls through to the information type.
WORD eventType(SystemEvent::Level level) {
    switch (level) {
    case SystemEvent::Level::Information:
        break;
    case SystemEvent::Level::Warning:
        return EVENTLOG_WARNING_TYPE;
    case SystemEvent::Level::Error:
        return EVENTLOG_ERROR_TYPE;
    }
    return EVENTLOG_INFORMATION_TYPE;
}

void closeKey(HKEY key) { RegCloseKey(key); }
using UniqueKey = win32::UniqueHandle<HKEY, closeKey>;

std::wstring sourceKey() { return std::wstring(kSourcesKey) + L"\\" + kEventSourceName; }

}  // namespace

// RegisterEventSourceW may return null; report and the destructor then do nothing.
WindowsEventLog::WindowsEventLog() : source_(RegisterEventSourceW(nullptr, kEventSourceName)) {}

WindowsEventLog::~WindowsEventLog() {
    if (source_ != nullptr) {
        DeregisterEventSource(source_);
    }
}

void WindowsEventLog::report(const SystemEvent& event) const {
    if (source_ == nullptr) {
        return;
    }
    const std::wstring text = widen(event.text);
    const wchar_t* strings[] = {text.c_str()};
    // Category 0, the event id as given, no user SID, one string and no raw data.
    ReportEventW(source_, eventType(event.level), 0, event.id, nullptr, 1, 0, strings, nullptr);
}

unsigned long registerEventSource(const std::filesystem::path& program) {
    HKEY created = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, sourceKey().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &created, nullptr);
    if (status != ERROR_SUCCESS) {
        return static_cast<unsigned long>(status);
    }
    // Only a key that was created gets here, and it is closed on every return below.
    const UniqueKey key(created);
    const std::wstring file = program.wstring();
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    // The byte count includes the terminating null: a 20-character path gives 42 bytes.
    status = RegSetValueExW(key.get(), L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                            static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
    if (status == ERROR_SUCCESS) {
        // TypesSupported is written only after EventMessageFile succeeded, so the first error is
        // the one returned.
        status = RegSetValueExW(key.get(), L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                sizeof types);
    }
    return static_cast<unsigned long>(status);
}

unsigned long unregisterEventSource() {
    const LSTATUS status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, sourceKey().c_str());
    // ERROR_FILE_NOT_FOUND maps to 0, so removing twice also succeeds.
    return status == ERROR_FILE_NOT_FOUND ? 0 : static_cast<unsigned long>(status);
}

}  // namespace velmora
