/*
 * Installs, removes and probes the monitor's Windows service, and runs the monitor as that
 * service. installService creates the service with its command line and account; configureService,
 * grantServiceLogon and registerEventSource then add settings whose failures only become warnings
 * in the returned message. removeService stops the service, waits, then deletes it.
 * ServiceSession::run hands the body to the dispatcher through runningBody; serviceMain builds a
 * session, registers its control handler, runs the body and reports the stopped state, while
 * handleControl turns a stop, shutdown or preshutdown into a stop-pending status that a pacing
 * thread refreshes until reportStopped ends it.
 */
#include "app/windows_service.h"

#include <ntsecapi.h>

#include <chrono>
#include <cwchar>
#include <vector>

#include "app/windows_event_log.h"
#include "common/wide_text.h"
#include "common/windows_error.h"
#include "ui/win32/support.h"

namespace velmora {

namespace {

using namespace std::chrono_literals;

constexpr wchar_t kDisplayName[] = L"velmora Monitor Publicação";
constexpr wchar_t kDescription[] =
    L"Publica os relatórios do velmora Empresa, escreve os avisos de vencimento e envia as pesquisas, também sem "
    L"usuário conectado.";
// The service name as text, used in every message shown to the user.
const std::string kName = narrow(kServiceName);
// Each of the three restart actions waits 60,000 ms.
constexpr DWORD kRestartDelayMs = 60 * 1000;
// After 86,400 s without a failure the manager counts failures from zero again.
constexpr DWORD kFailureCountResetSeconds = 24 * 60 * 60;
// What the monitor asks for at the system's shutdown: time to end a step and remove its lock.
constexpr DWORD kPreshutdownTimeoutMs = 60 * 1000;
// While it ends, the monitor says it is still ending this often, for at most this long: one that does not end by
// then is one the manager may give up on.
constexpr auto kStopPendingStep = 2s;
// With a 2 s step, the pacing thread sends about 90 stop-pending reports within these 3 minutes.
constexpr auto kStopAllowance = 3min;
// The 10 s hint is longer than the 2 s step, so each report comes before the previous hint runs
// out.
constexpr DWORD kStopPendingHintMs = 10 * 1000;
// How long removal waits for a running service to stop.
constexpr auto kRemovalWait = 4min;

void closeServiceHandle(SC_HANDLE handle) { CloseServiceHandle(handle); }
using UniqueServiceHandle = win32::UniqueHandle<SC_HANDLE, closeServiceHandle>;

// Shown whenever opening the manager or the service is refused with access denied.
const std::string kAdministratorNeeded =
    "é preciso ser administrador deste computador: abra o Prompt de Comando com \"Executar como administrador\" e "
    "repita o comando.";

// An empty account means LocalSystem, both here and in isLocalSystem.
std::string accountText(const std::wstring& account) { return account.empty() ? "LocalSystem" : narrow(account); }

// An ordinal comparison that ignores case, so "localsystem" also counts; such accounts get no
// password and no logon right.
bool isLocalSystem(const std::wstring& account) {
    return account.empty() || CompareStringOrdinal(account.c_str(), -1, L"LocalSystem", -1, TRUE) == CSTR_EQUAL;
}

// The right to log on as a service, which the services console gives an account it is told to use and
// CreateService does not; a Windows error code, 0 when done.
unsigned long grantServiceLogon(const std::wstring& account) {
    std::wstring name = account;
    if (name.rfind(L".\\", 0) == 0) {  // ".\user": this computer's own account
        wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
        // On success, length holds the name's length without the null, and the wstring constructor
        // uses it.
        GetComputerNameW(computer, &length);
        name = std::wstring(computer, length) + name.substr(1);
    }
    // SECURITY_MAX_SID_SIZE holds any SID, so one lookup call is enough; the domain buffer is
    // filled but not used.
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD sidSize = static_cast<DWORD>(sid.size());
    wchar_t domain[256] = {};
    DWORD domainSize = static_cast<DWORD>(std::size(domain));
    SID_NAME_USE use{};
    if (!LookupAccountNameW(nullptr, name.c_str(), sid.data(), &sidSize, domain, &domainSize, &use)) {
        return GetLastError();
    }
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE policy = nullptr;
    // A null system name opens this computer's policy; the attributes must be zeroed.
    NTSTATUS status = LsaOpenPolicy(nullptr, &attributes, POLICY_LOOKUP_NAMES | POLICY_CREATE_ACCOUNT, &policy);
    if (status != 0) {
        return LsaNtStatusToWinError(status);
    }
    wchar_t right[] = L"SeServiceLogonRight";
    // Length counts bytes without the null and MaximumLength counts them with it: 19 characters
    // give 38 and 40.
    LSA_UNICODE_STRING rightText{static_cast<USHORT>(std::wcslen(right) * sizeof(wchar_t)),
                                 static_cast<USHORT>(sizeof right), right};
    status = LsaAddAccountRights(policy, sid.data(), &rightText, 1);
    // The policy handle is closed before the status is converted, on success and failure alike.
    LsaClose(policy);
    return status == 0 ? 0 : LsaNtStatusToWinError(status);
}

// Which two settings the success message can mention.
struct ServiceSettings {
    bool delayed = false;
    bool restarted = false;
};

// Each setting the service runs well without is told when it cannot be made, and the installation stands.
ServiceSettings configureService(SC_HANDLE service, std::string& warnings) {
    // Each failure appends one line to warnings and returns false; only the delayed start and the
    // failure actions keep the result.
    const auto change = [&](DWORD level, void* info, const char* what) {
        if (!ChangeServiceConfig2W(service, level, info)) {
            warnings += std::string("\r\nAtenção: ") + what + " não pôde ser configurado: " +
                        platform::windowsErrorReason(GetLastError()) + ".";
            return false;
        }
        return true;
    };
    ServiceSettings made;
    SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kDescription)};
    change(SERVICE_CONFIG_DESCRIPTION, &description, "a descrição");
    // Delayed: after a restart the network, the shares and a database server on this computer come first.
    SERVICE_DELAYED_AUTO_START_INFO delayed{TRUE};
    made.delayed = change(SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &delayed, "o início atrasado");
    // The manager repeats the last action for any failure after the third, so every failure within
    // the reset period restarts the service after 60 s.
    SC_ACTION restarts[3] = {{SC_ACTION_RESTART, kRestartDelayMs},
                             {SC_ACTION_RESTART, kRestartDelayMs},
                             {SC_ACTION_RESTART, kRestartDelayMs}};
    // Reset period, no reboot message, no command, then the three actions.
    SERVICE_FAILURE_ACTIONSW failure{kFailureCountResetSeconds, nullptr, nullptr, 3, restarts};
    made.restarted = change(SERVICE_CONFIG_FAILURE_ACTIONS, &failure, "o reinício após uma falha");
    // A start that could not go on (the database server not up yet) ends with a failure status: restarted too.
    SERVICE_FAILURE_ACTIONS_FLAG onFailedEnd{TRUE};
    change(SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &onFailedEnd, "o reinício após um início sem sucesso");
    // After a preshutdown control the manager waits up to this long for the service to stop.
    SERVICE_PRESHUTDOWN_INFO preshutdown{kPreshutdownTimeoutMs};
    change(SERVICE_CONFIG_PRESHUTDOWN_INFO, &preshutdown, "o tempo de encerramento no desligamento");
    return made;
}

bool isOnMappedDrive(const std::filesystem::path& program) {
    const std::wstring path = program.wstring();
    // Only a drive letter whose root is a network drive counts ("Z:" is checked as "Z:\"); UNC and
    // relative paths pass.
    return path.size() >= 2 && path[1] == L':' && GetDriveTypeW((path.substr(0, 2) + L"\\").c_str()) == DRIVE_REMOTE;
}

DWORD currentState(SC_HANDLE service) {
    SERVICE_STATUS status{};
    // 0 when the status cannot be read; stopAndWait takes that as stopped.
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Asks a running service to stop and waits for its end; false when it did not end in time.
bool stopAndWait(SC_HANDLE service) {
    SERVICE_STATUS status{};
    if (currentState(service) == SERVICE_STOPPED) {
        return true;
    }
    // The result is not checked; the polling below decides.
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    const auto deadline = std::chrono::steady_clock::now() + kRemovalWait;
    while (std::chrono::steady_clock::now() < deadline) {
        const DWORD state = currentState(service);
        if (state == SERVICE_STOPPED || state == 0) {
            return true;
        }
        // Polls twice a second for up to 4 minutes.
        Sleep(500);
    }
    return false;
}

// Set by run before the dispatcher starts and read by serviceMain; it points to run's parameter,
// which lives while the dispatcher blocks inside run.
ServiceSession::Body* runningBody = nullptr;

DWORD WINAPI controlHandler(DWORD control, DWORD, LPVOID, LPVOID context) {
    // context is the session passed to RegisterServiceCtrlHandlerExW.
    return static_cast<ServiceSession*>(context)->handleControl(control);
}

void WINAPI serviceMain(DWORD, LPWSTR*) {
    // The session lives on this function's stack until the body returns and the stop is reported.
    ServiceSession session;
    // Without a handler no status can be reported, so the body never runs.
    if (!session.registerHandler()) {
        return;
    }
    try {
        (*runningBody)(session);
        // A normal end reports exit code 0.
        session.reportStopped(0);
    } catch (...) {
        session.reportStopped(1);  // a failure: the recovery actions start it again
    }
}

}  // namespace

ServiceCommandOutcome installService(const std::filesystem::path& program, const std::wstring& account,
                                     const std::wstring& password) {
    const std::string refused = "O serviço " + kName + " não foi instalado: ";
    // Checked first, so the user hears of it before any administrator right is needed.
    if (isOnMappedDrive(program)) {
        return {false, refused + "o programa " + narrow(program.wstring()) +
                           " está numa unidade de rede mapeada, que um serviço não vê. Instale-o a partir de uma "
                           "pasta deste computador, ou pelo caminho de rede completo (\\\\servidor\\...)."};
    }
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
    if (!manager) {
        const DWORD error = GetLastError();
        return {false, refused + (error == ERROR_ACCESS_DENIED ? kAdministratorNeeded
                                                               : platform::windowsErrorReason(error) + ".")};
    }
    // The path is quoted so that a path with spaces stays one argument.
    const std::wstring commandLine = L"\"" + program.wstring() + L"\" " + kServiceArgument;
    const bool system = isLocalSystem(account);
    const UniqueServiceHandle service(CreateServiceW(
        manager.get(), kServiceName, kDisplayName, SERVICE_CHANGE_CONFIG | SERVICE_START | SERVICE_QUERY_STATUS,
        SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr,
        nullptr, system ? nullptr : account.c_str(), system || password.empty() ? nullptr : password.c_str()));
    if (!service) {
        const DWORD error = GetLastError();
        // Each known error gets its own message; an existing service is never replaced.
        switch (error) {
        case ERROR_SERVICE_EXISTS:
        case ERROR_DUPLICATE_SERVICE_NAME:
            return {false, "O serviço " + kName + " já está instalado neste computador; para instalá-lo de novo " +
                               "(outra conta, outra pasta), remova-o antes com /remover-servico."};
        case ERROR_ACCESS_DENIED:
            return {false, refused + kAdministratorNeeded};
        case ERROR_INVALID_SERVICE_ACCOUNT:
            return {false, refused + "a conta " + accountText(account) + " não existe (escreva DOMINIO\\usuario, " +
                               "ou .\\usuario para uma conta deste computador)."};
        default:
            return {false, refused + platform::windowsErrorReason(error) + "."};
        }
    }
    std::string warnings;
    // The service exists from here on, so later failures only add warnings.
    const ServiceSettings made = configureService(service.get(), warnings);
    if (!system) {
        if (const unsigned long error = grantServiceLogon(account); error != 0) {
            warnings += "\r\nAtenção: a conta " + accountText(account) +
                        " não recebeu o direito de fazer logon como serviço: " + platform::windowsErrorReason(error) +
                        ". Dê esse direito a ela (Diretiva de Segurança Local) antes de iniciar o serviço.";
        }
    }
    // The program file is registered as the event source's message file.
    if (const unsigned long error = registerEventSource(program); error != 0) {
        warnings += "\r\nAtenção: a origem " + kName + " do Log de Eventos (Aplicativo) não pôde ser registrada: " +
                    platform::windowsErrorReason(error) + ".";
    }
    // With both settings made and an empty account, this reads "início automático (atrasado),
    // reiniciado um minuto depois de uma falha, na conta LocalSystem".
    return {true, "O serviço " + kName + " foi instalado: início automático" + (made.delayed ? " (atrasado)" : "") +
                      (made.restarted ? ", reiniciado um minuto depois de uma falha" : "") + ", na conta " +
                      accountText(account) + ", com o programa " + narrow(program.wstring()) +
                      ". Para iniciá-lo agora: net start " + kName + warnings};
}

ServiceCommandOutcome removeService() {
    const std::string refused = "O serviço " + kName + " não foi removido: ";
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        return {false, refused + platform::windowsErrorReason(GetLastError()) + "."};
    }
    const UniqueServiceHandle service(
        OpenServiceW(manager.get(), kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
            return {false, "O serviço " + kName + " não está instalado neste computador; não há o que remover."};
        }
        return {false, refused + (error == ERROR_ACCESS_DENIED ? kAdministratorNeeded
                                                               : platform::windowsErrorReason(error) + ".")};
    }
    // Read before stopping, to choose between "parado e removido" and "removido".
    const bool wasRunning = currentState(service.get()) != SERVICE_STOPPED;
    const bool stopped = stopAndWait(service.get());
    // Deletion goes ahead even when the stop timed out; the service then leaves the list when it
    // ends.
    if (!DeleteService(service.get())) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_MARKED_FOR_DELETE) {
            return {false, "O serviço " + kName + " já foi marcado para remoção; ele sai da lista quando o programa " +
                               "terminar e o console de serviços for fechado."};
        }
        return {false, refused + platform::windowsErrorReason(error) + "."};
    }
    // The result is ignored; a missing key counts as removed.
    unregisterEventSource();
    if (!stopped) {
        return {true, "O serviço " + kName + " foi marcado para remoção, mas ainda não terminou; ele sai da lista " +
                          "quando o monitor terminar."};
    }
    return {true, "O serviço " + kName + (wasRunning ? " foi parado e removido." : " foi removido.")};
}

bool serviceRunsOnThisComputer() {
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        return false;
    }
    const UniqueServiceHandle service(OpenServiceW(manager.get(), kServiceName, SERVICE_QUERY_STATUS));
    if (!service) {
        return false;
    }
    const DWORD state = currentState(service.get());
    // A service that is still starting counts as running.
    return state == SERVICE_RUNNING || state == SERVICE_START_PENDING;
}

bool ServiceSession::run(Body body) {
    runningBody = &body;
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), serviceMain}, {nullptr, nullptr}};
    // False when the process was not started by the service manager, since the dispatcher cannot
    // connect to it.
    return StartServiceCtrlDispatcherW(table) != FALSE;
}

// Only the type is set; the other status fields start at zero.
ServiceSession::ServiceSession() { status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS; }

ServiceSession::~ServiceSession() = default;

bool ServiceSession::registerHandler() {
    handle_ = RegisterServiceCtrlHandlerExW(kServiceName, controlHandler, this);
    if (handle_ == nullptr) {
        return false;
    }
    // The first status: checkpoint 1, and no controls until reportRunning.
    report(SERVICE_START_PENDING, 0, kStopPendingHintMs);
    return true;
}

void ServiceSession::report(DWORD state, DWORD controlsAccepted, DWORD waitHint) {
    // Serializes reports from the control handler, the pacing thread and the body.
    const std::lock_guard lock(statusMutex_);
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    // The checkpoint rises only while the same pending state repeats: STOP_PENDING gives 1, 2, 3…;
    // a new pending state starts at 1, and other states reset it to 0.
    status_.dwCheckPoint = pending && status_.dwCurrentState == state ? status_.dwCheckPoint + 1 : (pending ? 1 : 0);
    status_.dwCurrentState = state;
    status_.dwControlsAccepted = controlsAccepted;
    status_.dwWaitHint = waitHint;
    SetServiceStatus(handle_, &status_);
}

void ServiceSession::reportRunning() {
    report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN, 0);
}

DWORD ServiceSession::handleControl(DWORD control) {
    switch (control) {
    // Nothing to do: the last status stands.
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
    case SERVICE_CONTROL_PRESHUTDOWN: {
        const std::lock_guard guard(controlMutex_);
        // Only the first stop, shutdown or preshutdown before the end acts: exchange makes later
        // ones no-ops, and ended_ blocks any that arrive after reportStopped.
        if (!ended_ && !stopRequested_.exchange(true)) {
            report(SERVICE_STOP_PENDING, 0, kStopPendingHintMs);
            // Started under controlMutex_, so reportStopped either finds this thread and joins it,
            // or sets ended_ first and no thread starts.
            stopPending_ = std::jthread([this](std::stop_token stop) { keepReportingStopPending(stop); });
            if (onStop_) {
                // true for shutdown and preshutdown, false for a plain stop.
                onStop_(control != SERVICE_CONTROL_STOP);
            }
        }
        // A repeated control is also accepted with NO_ERROR.
        return NO_ERROR;
    }
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void ServiceSession::keepReportingStopPending(std::stop_token stop) {
    // Reporting stops after 3 minutes, so a monitor that never ends stops advancing the checkpoint
    // and the manager may give up on it.
    const auto until = std::chrono::steady_clock::now() + kStopAllowance;
    std::unique_lock lock(pacingMutex_);
    while (std::chrono::steady_clock::now() < until) {
        // True as soon as reportStopped requests a stop; otherwise, after each 2 s, the next
        // checkpoint is reported.
        if (pacingWake_.wait_for(lock, stop, kStopPendingStep, [&stop] { return stop.stop_requested(); })) {
            return;
        }
        report(SERVICE_STOP_PENDING, 0, kStopPendingHintMs);
    }
}

void ServiceSession::reportStopped(int exitStatus) {
    // The thread is taken under controlMutex_, then stopped and joined before the final status, so
    // no STOP_PENDING can follow STOPPED.
    std::jthread stopPending;
    {
        const std::lock_guard guard(controlMutex_);
        ended_ = true;
        stopPending = std::move(stopPending_);
    }
    if (stopPending.joinable()) {
        stopPending.request_stop();
        stopPending.join();
    }
    const std::lock_guard lock(statusMutex_);
    // A second call does nothing.
    if (status_.dwCurrentState == SERVICE_STOPPED) {
        return;
    }
    status_.dwCurrentState = SERVICE_STOPPED;
    status_.dwControlsAccepted = 0;
    status_.dwCheckPoint = 0;
    status_.dwWaitHint = 0;
    // A nonzero exitStatus, such as 1 from serviceMain, is reported as a service-specific error,
    // which counts as a failure for the failure-actions flag set in configureService.
    status_.dwWin32ExitCode = exitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status_.dwServiceSpecificExitCode = static_cast<DWORD>(exitStatus);
    SetServiceStatus(handle_, &status_);
}

}  // namespace velmora
