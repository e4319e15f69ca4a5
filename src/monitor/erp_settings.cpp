/*
 * Finds the ERP's INI files and reads from them the server data folder, the database connection
 * text and the failure-notice address. The program folder decides which ERP INI is used, and its
 * IniServidor/nomearquivo key names the server INI. The data folder is the server INI's folder or,
 * when there is no ERP INI, a Dados folder beside the program folder. Every call reads the files
 * again. Only serverDataFolder tells the user and asks the process to quit; the other methods
 * throw SettingsMissing or return empty text.
 */
#include "monitor/erp_settings.h"

#include "common/ini_file.h"
#include "common/network_path.h"
#include "common/text.h"
#include "common/utf8_path.h"
#include "monitor/monitor_ui.h"
#include "monitor/process_control.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {
constexpr char kSeparator = fs::path::preferred_separator;

// The trailing separator is kept: with separator \, a\b\c.ini gives a\b\, and a path without any
// separator gives empty text.
std::string upToLastSeparator(const std::string& path) {
    const auto last = path.rfind(kSeparator);
    return last == std::string::npos ? std::string{} : path.substr(0, last + 1);
}

// The message for a file or folder that was not found, with why it may be out of reach where the system can tell
// (a mapped drive a service does not see, a share its account cannot open).
std::string notFound(const std::string& message, const std::string& path) {
    // Advice is only asked for a non-empty path; without advice the bare message is returned,
    // without the path.
    const std::string advice = path.empty() ? std::string() : platform::unreachablePathAdvice(path);
    return advice.empty() ? message : message + ": " + path + ". " + advice;
}
}  // namespace

ErpSettings::ErpSettings(fs::path programPath, MonitorUi& ui, ProcessControl& process)
    : programPath_(std::move(programPath)), ui_(ui), process_(process) {}

std::string ErpSettings::programFolder() const { return utf8Text(programPath_.parent_path()); }

fs::path ErpSettings::erpIniPath() const {
    const std::string folder = programFolder();
    // When velmoraempresa4.exe is beside the program, velmoraempresa4.ini is used instead of
    // velmoraempresa.ini.
    const bool erp4 = fs::exists(utf8Path(folder + kSeparator + "velmoraempresa4.exe"));
    return utf8Path(folder + kSeparator + (erp4 ? "velmoraempresa4" : "velmoraempresa") + ".ini");
}

std::string ErpSettings::serverIniName() const {
    return IniFile(erpIniPath()).readString("IniServidor", "nomearquivo");
}

ErpSettings::DataFolder ErpSettings::locateServerDataFolder() const {
    if (fs::exists(erpIniPath())) {
        const IniFile erpIni(erpIniPath());
        if (!erpIni.problem().empty()) {
            return {{}, erpIni.problem()};
        }
        const std::string serverIni = erpIni.readString("IniServidor", "nomearquivo");
        // The folder is returned even when the server INI is missing, so callers get a path along
        // with the problem.
        return {upToLastSeparator(serverIni),
                fs::exists(utf8Path(serverIni))
                    ? std::string{}
                    : notFound("Não foi encontrado o arquivo de inicialização dentro da pasta velmora Empresa", serverIni)};
    }
    // Without an ERP INI the folder sits beside the program folder: a program in X\Prog gives
    // X\Dados\.
    const std::string folder = upToLastSeparator(programFolder()) + "Dados" + kSeparator;
    return {folder, fs::is_directory(utf8Path(folder)) ? std::string{}
                                                       : notFound("Não foi encontrado a pasta Dados no servidor", folder)};
}

std::string ErpSettings::serverDataFolder() const {
    DataFolder folder = locateServerDataFolder();
    if (!folder.problem.empty()) {
        ui_.showMessageBox(kSystemMessageTitle, folder.problem, MessageIcon::Error);
        // Execution continues after the quit is requested, so the caller still receives the folder
        // text.
        process_.requestQuit();
    }
    return std::move(folder.path);
}

void ErpSettings::requireServerIni(const std::string& serverIni) const {
    if (serverIni.empty() || !fs::exists(utf8Path(serverIni))) {
        throw SettingsMissing(notFound("Não foi encontrado o arquivo de inicialização", serverIni));
    }
}

std::string ErpSettings::serverIniFile() const {
    const std::string serverIni = serverIniName();
    requireServerIni(serverIni);
    return serverIni;
}

std::string ErpSettings::failureNoticeAddress() const {
    // Any exception from reading either INI yields empty text, as does an empty server INI name.
    try {
        const std::string serverIni = serverIniName();
        if (serverIni.empty()) {
            return {};
        }
        return trimmed(IniFile(utf8Path(serverIni)).readString("Monitor", "EmailFalhas"));
    } catch (const std::exception&) {
        return {};
    }
}

std::string ErpSettings::databasePath() const {
    const std::string serverIni = serverIniFile();
    const IniFile ini(utf8Path(serverIni));
    if (!ini.problem().empty()) {
        throw SettingsMissing(ini.problem());
    }
    const std::string server = ini.readString("Database", "Servidor");
    const std::string location = ini.readString("Database", "path") + ini.readString("Database", "name");
    return trimmed(trimmed(server).empty() ? location : server + ":" + location);
}

}  // namespace velmora
