/*
 * Runs the start-up update check; prepareUpdater must come first, since every later step reads the
 * program name, program folder and update folder it records. checkForUpdate stops at once when a
 * debug marker file sits in the program folder. Otherwise it handles the installer's marker files
 * and runs the parameter-table upgrade. In mode 1 it then compares the program's write time with
 * the copy in the update folder. When they differ and the updater is there, it shows a notice,
 * starts the updater detached and ends the process. A missing file is reported in a message box
 * through the host, and the program runs on.
 */
#include "update/update_check.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "common/file_error.h"
#include "common/platform_files.h"
#include "common/file_time.h"
#include "common/ini_file.h"
#include "common/text.h"
#include "common/utf8_path.h"
#include "update/desktop_shortcut.h"
#include "update/process_launcher.h"
#include "update/update_host.h"
#include "update/update_paths.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMessageTitle = "Aviso do Sistema";

// Errors are swallowed, so a path that cannot be checked counts as missing.
bool fileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(utf8Path(path), ignored);
}

// To the second, as the times compare once written out as date and time text.
std::chrono::local_seconds writeTimeToTheSecond(const fs::path& file) {
    try {
        return std::chrono::floor<std::chrono::seconds>(fileModificationTime(file));
    } catch (const fs::filesystem_error& error) {
        // Filesystem errors become a runtime_error whose text is built from the error's errno.
        throw std::runtime_error(fileErrorMessage("ler", file, platform::errnoOf(error.code())));
    }
}

// The case is folded first, so "SETUP.EXE" matches as well as "setup.exe".
bool isExeFileName(const std::string& name) { return toLowerAscii(name).ends_with(".exe"); }

}  // namespace

UpdateCheck::UpdateCheck(fs::path programPath, UpdateHost& host, ProcessLauncher& launcher, fs::path desktopFolder)
    : programPath_(std::move(programPath)), host_(host), launcher_(launcher), desktopFolder_(std::move(desktopFolder)) {}

// The database name is unused. The server INI path alone decides the update folder, which stays
// empty when it gives none.
void UpdateCheck::prepareUpdater(const std::string& /*databaseName*/, const std::string& serverIniPath) {
    serverIniPath_ = serverIniPath;
    programFileName_ = utf8Text(programPath_.filename());
    updateFolder_ = updateFolderFor(serverIniPath);
    programFolder_ = utf8Text(programPath_.parent_path());
}

std::string UpdateCheck::updaterCommandLine() const {
    // Without an update folder, the command line gets an empty folder text.
    return velmora::updaterCommandLine(updateFolder_.value_or(""), programFolder_, programFileName_);
}

std::string UpdateCheck::inProgramFolder(const std::string& name) const {
    return utf8Text(utf8Path(programFolder_) / utf8Path(name));
}

std::string UpdateCheck::inUpdateFolder(const std::string& name) const {
    return utf8Text(utf8Path(updateFolder_.value_or("")) / utf8Path(name));
}

void UpdateCheck::showBox(const std::string& text, UpdateMessageIcon icon) { host_.showMessageBox(kMessageTitle, text, icon); }

void UpdateCheck::checkForUpdate(Connection& connection, int mode) {
    // This test comes before everything else, so the folder is not created, the markers are left
    // alone and the parameter table is not upgraded.
    if (fileExists(inProgramFolder(kDebugMarkerFileName))) {
        showBox("O aplicativo " + programFileName_ + " não será atualizado. A pasta " + programFolder_ +
                    " está com o arquivo " + kDebugMarkerFileName,
                UpdateMessageIcon::Exclamation);
        return;
    }
    if (updateFolder_) {
        std::error_code ignored;
        // Creation errors are ignored: an existing folder is kept, and an unreachable one shows up
        // later as missing files.
        fs::create_directory(utf8Path(*updateFolder_), ignored);
    }
    // This runs before the update-folder test, so the markers are handled even without a folder;
    // copyProgramsFromMasterFolder then skips the copy itself.
    handleInstallerMarkers();
    if (!updateFolder_) {
        // Nowhere to look for a newer copy: the program runs on as it is.
        erpVersion_ = upgradeParameterTable(connection);
        return;
    }
    // An incomplete update folder keeps the program from updating itself, not from publishing: it is told, and
    // the program runs on with the version it has.
    if (!fileExists(inUpdateFolder(kUpdaterFileName))) {
        showBox("Não foi encontrado o velmora Atualizador no Servidor. Entre em contato com o suporte técnico da "
                "velmora.",
                UpdateMessageIcon::None);
    }
    erpVersion_ = upgradeParameterTable(connection);
    // Only mode 1 compares the files. Any other mode ends after the upgrade.
    if (mode != 1) {
        return;
    }
    compareProgramFiles();
}

void UpdateCheck::compareProgramFiles() {
    const std::string copy = inUpdateFolder(programFileName_);
    if (!fileExists(copy)) {
        // compareProgramFiles is reached only with an update folder set, so failUpdate can
        // dereference it.
        failUpdate(programFileName_);
        return;
    }
    // Any difference updates the program, whether the copy is newer or older. Equal seconds count
    // as the same copy.
    if (writeTimeToTheSecond(programPath_) == writeTimeToTheSecond(utf8Path(copy))) {
        return;
    }
    const std::string updater = inUpdateFolder(kUpdaterFileName);
    if (!fileExists(updater)) {
        failUpdate(kUpdaterFileName);
        return;
    }
    host_.showGenericMessage("AVISO: Existe uma nova versão do aplicativo " + nameUpToFirstStop(programFileName_) +
                                 ". A atualização será feita automaticamente. Aguarde...",
                             false, true);
    handOverToUpdater();
}

void UpdateCheck::handOverToUpdater() {
    const std::string updater = inUpdateFolder(kUpdaterFileName);
    try {
        launcher_.startDetached(utf8Path(updater), commandLineWords(updaterCommandLine()));
    } catch (const ProgramStartError& failure) {
        // The lock is still held and nothing has ended: the monitor can go on as it is.
        showBox("Não foi possível iniciar o velmora Atualizador (" + updater + "): " + failure.reason() +
                    ". O monitor continua com a versão atual.",
                UpdateMessageIcon::Exclamation);
        return;
    }
    // The host is told of the hand-over before the process ends.
    host_.handingOver();
    // The updater replaces this program's file: nothing of it may stay running.
    host_.endProcess();
}

void UpdateCheck::failUpdate(const std::string& missingFileName) {
    showBox("Falha na atualização do aplicativo. Não foi encontrado o arquivo " + missingFileName + " na pasta " +
                *updateFolder_ + ".\rO monitor continua com a versão atual.",
            UpdateMessageIcon::Exclamation);
}

void UpdateCheck::handleInstallerMarkers() {
    const std::string markerIni = inProgramFolder(execMarkerIniFileName(programFileName_));
    const std::string marker = inProgramFolder(execMarkerFileName(programFileName_));
    std::error_code ignored;
    // The marker INI is removed last, because copyProgramsFromMasterFolder reads pastamestre from
    // it. The plain marker is removed whether or not the INI exists.
    if (fileExists(markerIni)) {
        createDesktopShortcut();
        fs::remove(utf8Path(marker), ignored);
        // Only these two program names copy from the master folder.
        if (programFileName_ == "velmoraEmpresa.exe" || programFileName_ == "velmoraEmpresa4.exe") {
            copyProgramsFromMasterFolder();
        }
        fs::remove(utf8Path(markerIni), ignored);
    }
    fs::remove(utf8Path(marker), ignored);
}

void UpdateCheck::createDesktopShortcut() {
    // An empty desktop folder from the constructor means the user's desktop.
    const fs::path desktop = desktopFolder_.empty() ? userDesktopFolder() : desktopFolder_;
    const std::string name = withoutExeExtension(programFileName_);
    writeDesktopShortcut(desktop / utf8Path(desktopShortcutFileName(programFileName_)), "Novo " + name, name, programPath_);
}

void UpdateCheck::copyProgramsFromMasterFolder() {
    const std::string master =
        IniFile(utf8Path(inProgramFolder(execMarkerIniFileName(programFileName_)))).readString("configuracao", "pastamestre");
    // Without a master folder there is nothing to copy (the bare pattern would name the root folder).
    if (master.empty() || !updateFolder_) {
        return;
    }
    std::error_code error;
    // The loop stops at the first error, which includes a master folder that cannot be opened.
    for (fs::directory_iterator entry(utf8Path(master), error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = utf8Text(entry->path().filename());
        std::error_code ignored;
        if (!isExeFileName(name) || !entry->is_regular_file(ignored)) {
            continue;
        }
        const std::string target = inUpdateFolder(name);
        // Files already in the update folder are never replaced, despite overwrite_existing, and
        // copy errors are ignored.
        if (!fileExists(target)) {
            fs::copy_file(entry->path(), utf8Path(target), fs::copy_options::overwrite_existing, ignored);
        }
    }
}

}  // namespace velmora
