/*
 * Starts a program under test and watches it from outside through its windows. The constructor
 * builds a quoted command line and can hand the child an inheritable file as its standard output
 * and error. Notices and message boxes are found by scanning the top-level windows, filtered by
 * owning process and class, every 100 ms until the text matches, the process ends or the limit
 * passes. The grid is read by placing an LVITEMW and its text buffer in the program's own memory,
 * since the list view writes through those pointers in its own address space. The destructor ends
 * a program still running and closes every handle.
 */
#include "windows/running_program.h"

#include <commctrl.h>

#include <stdexcept>

namespace velmora::test {

namespace {

constexpr int kNoticeLabelId = 101;  // the generic message window's text

constexpr int kMessageBoxTextId = 0xFFFF;  // the static text of a system message box

// Carries the search into the EnumWindows callback and its result back out; the defaults look for
// the generic message window's label, and closeMessageBox overrides class and label id.
struct NoticeSearch {
    DWORD processId;
    std::wstring part;
    std::optional<std::wstring> found;
    const wchar_t* windowClass = L"VelmoraMensagemGenerica";
    int labelId = kNoticeLabelId;
    HWND window = nullptr;
};

// SMTO_ABORTIFHUNG with a 2000 ms timeout keeps a hung program from stalling the test; if the call
// fails the zeroed buffer gives an empty string, and text past 2047 characters is cut.
std::wstring windowText(HWND window) {
    wchar_t text[2048] = {};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                        &ignored);
    return text;
}

// A class name longer than 63 characters is cut by GetClassNameW and so never equals windowClass.
bool isWindowOf(HWND window, DWORD processId, const std::wstring& windowClass) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, static_cast<int>(std::size(className)));
    return owner == processId && windowClass == className;
}

// Returning FALSE stops the enumeration at the first visible match; a window without the label
// yields empty text, which only an empty `part` matches.
BOOL CALLBACK lookAtWindow(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<NoticeSearch*>(parameter);
    if (!isWindowOf(window, search.processId, search.windowClass) || !IsWindowVisible(window)) {
        return TRUE;
    }
    const HWND label = GetDlgItem(window, search.labelId);
    const std::wstring text = label != nullptr ? windowText(label) : std::wstring();
    if (text.find(search.part) != std::wstring::npos) {
        search.found = text;
        search.window = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring quoted(const std::wstring& word) { return L"\"" + word + L"\""; }

// windowClass is a reference, so the string passed in must outlive the EnumWindows call that uses
// this search.
struct MainWindowSearch {
    DWORD processId;
    const std::wstring& windowClass;
    HWND found = nullptr;
};

// Takes the first window of the process and class, visible or not.
BOOL CALLBACK lookForMainWindow(HWND window, LPARAM parameter) {
    auto& search = *reinterpret_cast<MainWindowSearch*>(parameter);
    if (isWindowOf(window, search.processId, search.windowClass)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// Memory in another process, for messages whose pointers the receiving window writes through.
class RemoteMemory {
public:
    // Throws when the allocation fails; copying is deleted so the region is released exactly once,
    // by the destructor.
    RemoteMemory(HANDLE process, std::size_t size)
        : process_(process), address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
        if (address_ == nullptr) {
            throw std::runtime_error("no memory in the program's process");
        }
    }
    ~RemoteMemory() { VirtualFreeEx(process_, address_, 0, MEM_RELEASE); }
    RemoteMemory(const RemoteMemory&) = delete;
    RemoteMemory& operator=(const RemoteMemory&) = delete;

    char* address() const { return static_cast<char*>(address_); }

private:
    HANDLE process_;
    void* address_;
};

}  // namespace

RunningProgram::RunningProgram(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                               const std::filesystem::path& workingFolder, const std::filesystem::path& output) {
    std::wstring commandLine = quoted(program.wstring());
    for (const std::wstring& argument : arguments) {
        commandLine += L" " + quoted(argument);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!output.empty()) {
        // bInheritHandle is TRUE so the child receives this handle; CreateProcessW below inherits
        // handles only when an output file was given.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        output_ = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output_ == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("the program's output file could not be created");
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output_;
        startup.hStdError = output_;
    }
    const std::wstring folder = (workingFolder.empty() ? program.parent_path() : workingFolder).wstring();
    // commandLine.data() is passed because CreateProcessW may write into its command-line buffer.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, output.empty() ? FALSE : TRUE, 0,
                        nullptr, folder.c_str(), &startup, &process_)) {
        if (output_ != INVALID_HANDLE_VALUE) {
            CloseHandle(output_);
        }
        throw std::runtime_error("the program could not be started");
    }
}

// A zero-millisecond wait tells whether the program still runs; if it does it is ended with exit
// code 1 and given up to 10 s to go.
RunningProgram::~RunningProgram() {
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 10000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    if (output_ != INVALID_HANDLE_VALUE) {
        CloseHandle(output_);
    }
}

// Waits after terminating so that, within 10 s, the process has ended and its files are no longer
// held.
void RunningProgram::kill() {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, 10000);
}

std::optional<DWORD> RunningProgram::waitForEnd(std::chrono::seconds limit) {
    // The limit is turned into milliseconds; a timeout or a failed wait gives no exit code.
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count() * 1000)) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

namespace {

// The first visible window of the search's class and text, while the program runs, within `limit`.
std::optional<NoticeSearch> waitForWindow(HANDLE process, NoticeSearch search, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        EnumWindows(lookAtWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            return search;
        }
        // This wait is both the 100 ms pause between scans and the early exit when the program
        // ends before any window shows.
        if (WaitForSingleObject(process, 100) == WAIT_OBJECT_0) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::wstring> RunningProgram::waitForNotice(const std::wstring& part, std::chrono::seconds limit) {
    const auto found = waitForWindow(process_.hProcess, {process_.dwProcessId, part, std::nullopt}, limit);
    return found ? found->found : std::nullopt;
}

std::optional<std::wstring> RunningProgram::closeMessageBox(const std::wstring& part, std::chrono::seconds limit) {
    const auto found = waitForWindow(
        process_.hProcess, {process_.dwProcessId, part, std::nullopt, L"#32770", kMessageBoxTextId}, limit);
    if (!found) {
        return std::nullopt;
    }
    // Posted rather than sent, so the test does not wait inside the box's modal loop; it acts as a
    // click on OK.
    PostMessageW(found->window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return found->found;
}

std::vector<std::wstring> RunningProgram::gridFirstColumn(const std::wstring& windowClass) {
    MainWindowSearch search{process_.dwProcessId, windowClass};
    EnumWindows(lookForMainWindow, reinterpret_cast<LPARAM>(&search));
    // Only a list view that is a direct child of the main window is found.
    const HWND grid = search.found != nullptr ? FindWindowExW(search.found, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
    if (grid == nullptr) {
        return {};
    }
    const auto rows = static_cast<int>(SendMessageW(grid, LVM_GETITEMCOUNT, 0, 0));
    constexpr int kTextLength = 512;
    // One region serves every row: the LVITEMW first, then room for 512 wide characters.
    RemoteMemory remote(process_.hProcess, sizeof(LVITEMW) + kTextLength * sizeof(wchar_t));
    std::vector<std::wstring> texts;
    for (int row = 0; row < rows; ++row) {
        LVITEMW item{};
        item.cchTextMax = kTextLength;
        item.pszText = reinterpret_cast<LPWSTR>(remote.address() + sizeof(LVITEMW));
        wchar_t text[kTextLength] = {};
        DWORD_PTR ignored = 0;
        // iSubItem stays 0, so each row's first column is read; any failing step throws instead of
        // returning part of the column, and reading one character less than the buffer keeps a
        // terminating zero in `text`.
        if (!WriteProcessMemory(process_.hProcess, remote.address(), &item, sizeof item, nullptr) ||
            SendMessageTimeoutW(grid, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                reinterpret_cast<LPARAM>(remote.address()), SMTO_ABORTIFHUNG, 5000, &ignored) == 0 ||
            !ReadProcessMemory(process_.hProcess, item.pszText, text, sizeof text - sizeof(wchar_t), nullptr)) {
            throw std::runtime_error("the grid of the program could not be read");
        }
        texts.emplace_back(text);
    }
    return texts;
}

}  // namespace velmora::test
