#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/monitor_program.h"
#include "app/thread_settings.h"
#include "app/windows_event_log.h"
#include "app/windows_service.h"
#include "common/clock.h"
#include "common/ini_file.h"
#include "common/network_path.h"
#include "common/platform_files.h"
#include "common/text.h"
#include "common/utf8_path.h"
#include "common/wide_text.h"
#include "monitor/monitor_threads.h"
#include "monitor/process_control.h"
#include "monitor/system_events.h"
#include "monitor/window_thread_ui.h"
#include "ui/win32/main_window.h"
#include "update/process_launcher.h"

namespace {

constexpr wchar_t kInstallCommand[] = L"/instalar-servico";
constexpr wchar_t kRemoveCommand[] = L"/remover-servico";

class ApplicationProcess final : public velmora::ProcessControl {
public:
    explicit ApplicationProcess(velmora::ServiceSession* service) : service_(service) {}

    // Nothing may hold the end back: not a connection to a lost server, nor a library's clean-up at unload. The
    // service control manager hears of the end first, with its status: a failure is restarted, a stop is not.
    [[noreturn]] void endProcess(int exitStatus) override {
        std::fflush(nullptr);
        if (service_ != nullptr) {
            service_->reportStopped(exitStatus);
        }
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(exitStatus));
        ::ExitProcess(static_cast<UINT>(exitStatus));  // never reached: TerminateProcess does not return for the calling process
    }
    // The monitor asks for its end from the work thread, once the job in hand is done.
    void requestQuit() override {
        if (onQuit_) {
            onQuit_();
        }
    }
    void setQuitHandler(std::function<void()> onQuit) { onQuit_ = std::move(onQuit); }

private:
    velmora::ServiceSession* service_;
    std::function<void()> onQuit_;
};

std::vector<std::wstring> commandLineArguments() {
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    for (int index = 1; words != nullptr && index < count; ++index) {
        arguments.emplace_back(words[index]);
    }
    ::LocalFree(words);
    return arguments;
}

bool sameWord(const std::wstring& word, const wchar_t* command) {
    return ::CompareStringOrdinal(word.c_str(), -1, command, -1, TRUE) == CSTR_EQUAL;
}

// Into the output the program was given (a file, a pipe, a console); false when there is none or it took nothing.
bool writeToOutput(const std::wstring& text) {
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE || ::GetFileType(output) == FILE_TYPE_UNKNOWN) {
        return false;
    }
    DWORD written = 0;
    DWORD mode = 0;
    if (::GetConsoleMode(output, &mode)) {
        return ::WriteConsoleW(output, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr) != FALSE;
    }
    const std::string bytes = velmora::narrow(text);
    return ::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE;
}

// Into the console the command was typed in: a GUI program has none of its own.
bool writeToParentConsole(const std::wstring& text) {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
        return false;
    }
    bool done = false;
    HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        const std::wstring line = L"\r\n" + text;  // the prompt is already back on the line
        DWORD written = 0;
        done = ::WriteConsoleW(console, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr) != FALSE;
        ::CloseHandle(console);
    }
    ::FreeConsole();
    return done;
}

// The answer to a command typed by an administrator: into the program's output, else the console it was typed in,
// else in a box.
int tell(const velmora::ServiceCommandOutcome& outcome) {
    const std::wstring text = velmora::widen(outcome.message) + L"\r\n";
    if (!writeToOutput(text) && !writeToParentConsole(text)) {
        ::MessageBoxW(nullptr, velmora::widen(outcome.message).c_str(), L"velmora Monitor Publicação",
                      MB_OK | (outcome.done ? MB_ICONINFORMATION : MB_ICONERROR));
    }
    return outcome.done ? 0 : 1;
}

// A service sees neither the drives its users mapped nor, after a restart, any mapped drive: what it reaches
// through one today it may not reach tomorrow. Told at every start of the service, in the journal and the event log.
void noteServiceRun(velmora::Monitor& monitor) {
    using velmora::JournalEntry;
    using velmora::JournalKind;
    wchar_t account[257] = {};
    DWORD length = static_cast<DWORD>(std::size(account));
    ::GetUserNameW(account, &length);
    const std::string subject = "serviço " + velmora::narrow(velmora::kServiceName);
    monitor.journal().record(
        {JournalKind::Message, subject, true, "iniciado pelo gerenciador de serviços, na conta " + velmora::narrow(account)});
    try {
        const std::string serverIni =
            velmora::IniFile(monitor.settings().erpIniPath()).readString("IniServidor", "nomearquivo");
        std::vector<std::string> paths{serverIni};
        if (!serverIni.empty()) {
            const velmora::IniFile server(velmora::utf8Path(serverIni));
            if (velmora::trimmed(server.readString("Database", "Servidor")).empty()) {
                paths.push_back(server.readString("Database", "path"));  // the database through this computer
            }
        }
        for (const std::string& path : paths) {
            if (const std::string warning = velmora::platform::mappedDriveWarning(path); !warning.empty()) {
                monitor.journal().record({JournalKind::Message, subject, false, warning});
            }
        }
    } catch (const std::exception&) {
        // A missing or unreadable INI is told by the start itself.
    }
}

// The watchdog ended a monitor that nobody else will start again: a fresh copy, with the same arguments.
void startFreshCopy() {
    std::vector<std::string> words;
    for (const std::wstring& argument : commandLineArguments()) {
        words.push_back(velmora::narrow(argument));
    }
    velmora::DetachedProcessLauncher().startDetached(velmora::platform::runningProgramFile(), words);
}

[[noreturn]] void runMonitor(velmora::ServiceSession* service) {
    velmora::SystemClock clock;
    velmora::Win32MainWindow window(clock);
    window.setUnattended(service != nullptr);
    ApplicationProcess process(service);
    velmora::WindowThreadUi windowThread(window, [&window](std::function<void()> call) { window.post(std::move(call)); });
    velmora::MonitorProgram program(windowThread, process, clock);
    velmora::Monitor& monitor = program.monitor();
    velmora::MonitorThreads threads(monitor, windowThread, velmora::monitorThreadSettingsFromEnvironment());
    process.setQuitHandler([&threads] { threads.endAfterCurrentJob(); });
    window.attach(threads);
    const velmora::WindowsEventLog eventLog;
    monitor.journal().setObserver([&eventLog](const velmora::JournalEntry& entry) {
        if (const auto event = velmora::systemEventFor(entry)) {
            eventLog.report(*event);
        }
    });
    if (service != nullptr) {
        // The service's recovery actions start it again after the watchdog's end, a failure.
        service->setStopHandler([&window](bool systemShutdown) { window.postEndRequest(systemShutdown); });
        window.setEndRequestHandler([&threads](bool systemShutdown) {
            threads.stop(systemShutdown ? "desligamento do Windows"
                                        : "serviço parado pelo gerenciador de serviços do Windows");
        });
        noteServiceRun(monitor);
        service->reportRunning();
        threads.startUp();
    } else if (velmora::serviceRunsOnThisComputer()) {
        // The lock would only say that another session runs the monitor; this says which and where to look.
        threads.refuseStart("O aplicativo " + velmora::utf8Text(velmora::platform::runningProgramFile()) +
                                " não será aberto: o monitor está sendo executado como serviço neste computador (" +
                                velmora::narrow(velmora::kServiceName) +
                                "). O que ele faz está no diário de execução e no Log de Eventos do Windows "
                                "(Aplicativo).",
                            "o monitor está sendo executado como serviço neste computador");
    } else {
        threads.setStartAgain(startFreshCopy);
        threads.startUp();
    }
    window.runMessageLoop();
    // Every end the monitor makes ends the process itself; a loop left otherwise is a stop.
    threads.stop("Sair");
    while (true) {
        ::Sleep(1000);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/) {
    // Before any library is loaded: neither the current folder nor PATH may supply one (a planted fbclient.dll or
    // a DLL it needs), only the program folder and the system's.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    const std::vector<std::wstring> arguments = commandLineArguments();
    if (!arguments.empty() && sameWord(arguments[0], kInstallCommand)) {
        return tell(velmora::installService(velmora::platform::runningProgramFile(),
                                            arguments.size() > 1 ? arguments[1] : std::wstring(),
                                            arguments.size() > 2 ? arguments[2] : std::wstring()));
    }
    if (!arguments.empty() && sameWord(arguments[0], kRemoveCommand)) {
        return tell(velmora::removeService());
    }
    if (!arguments.empty() && sameWord(arguments[0], velmora::kServiceArgument)) {
        if (velmora::ServiceSession::run([](velmora::ServiceSession& service) { runMonitor(&service); })) {
            return 0;
        }
        return tell({false, "O argumento " + velmora::narrow(velmora::kServiceArgument) +
                                " é dado pelo gerenciador de serviços do Windows. Para instalar o serviço: " +
                                velmora::narrow(kInstallCommand) + " [conta [senha]]; para iniciá-lo: net start " +
                                velmora::narrow(velmora::kServiceName)});
    }
    // Any other word is left alone, as the program always did.
    runMonitor(nullptr);
}
