/*
 * Builds a fresh ERP installation for one Windows cycle run under Wine, from three folders that
 * CTest fixtures name through environment variables. The constructor derives every path from the
 * run name, wipes that run's folder, lays out the folders, copies the program, the Firebird client
 * and the sample database, and writes both INI files in Windows-1252. It then attaches to the
 * copied database through the Linux Firebird server, points its e-mail, publication and FTP
 * settings at this installation, and closes the connection. The database copy and the INI files
 * exist before the program under test is started.
 */
#include "windows/cycle_installation.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "common/platform_files.h"
#include "common/text_encoding.h"
#include "common/utf8_path.h"
#include "support/file_bytes.h"

namespace velmora::test {

namespace {

namespace fs = std::filesystem;

// Throws when the variable is unset, so a run outside CTest stops here and not at some later
// missing file.
fs::path fixtureFolder(const char* variable) {
    const char* folder = std::getenv(variable);
    if (folder == nullptr) {
        throw std::runtime_error(std::string(variable) + " is not set; the test runs through CTest");
    }
    return utf8Path(folder);
}

// The fixture writes its port to a file named "port"; std::stoi skips leading blanks and stops at
// the first non-digit, so a trailing newline is harmless, and a file with no digits throws.
int portIn(const fs::path& fixture) { return std::stoi(readBytes(fixture / "port")); }

// An empty value counts as unset, so VELMORA_CYCLE_CLIENT="" still gives the default client name.
std::string environmentOr(const char* variable, const char* otherwise) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

// The Linux server opens the database by its own name for the file: Wine's drive Z: is the Linux root.
std::string linuxPath(const fs::path& windowsPath) {
    // Example: "Z:\home\ci\cycle" loses its first two characters and its backslashes become
    // slashes, giving "/home/ci/cycle"; either letter case of the drive is accepted.
    std::string text = utf8Text(windowsPath);
    if (text.size() < 2 || (text.compare(0, 2, "Z:") != 0 && text.compare(0, 2, "z:") != 0)) {
        throw std::runtime_error(text + " is not on drive Z:");
    }
    text.erase(0, 2);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace

// Members are initialised in the header's declaration order, which lets name use clientName and
// root use cycleFolder and name. Example: no runName and client "fbclient.dll" give "windows";
// client "gds32.dll" gives "windows-gds32".
CycleInstallation::CycleInstallation(const std::string& runName)
    : firebirdFixture(fixtureFolder("VELMORA_FIREBIRD_FIXTURE")),
      ftpFixture(fixtureFolder("VELMORA_FTP_FIXTURE")),
      cycleFolder(fixtureFolder("VELMORA_PROGRAM_CYCLE")),
      clientName(environmentOr("VELMORA_CYCLE_CLIENT", "fbclient.dll")),
      name(!runName.empty()                ? runName
           : clientName == "fbclient.dll" ? "windows"
                                          : "windows-" + fs::path(clientName).stem().string()),
      root(cycleFolder / name / utf8Path("Gestão Comercial")),
      programFolder(root / "ERP"),
      program(programFolder / "velmoraMonitorPublicacao.exe"),
      dataFolder(root / "Servidor" / "Dados"),
      updateFolder(root / "Servidor" / "Update"),
      emailFolder(root / "Email"),
      publishedFolder(root / "Publicadas"),
      ftpFolder(ftpFixture / "root" / name),
      journal(dataFolder / "velmoraMonitorPublicacao.log"),
      output(root / "monitor-output.txt") {
    std::error_code ignored;
    // Clears what an earlier run left in <cycle folder>/<name>; the error code is ignored because
    // on a first run there is nothing to remove. The copy_file calls below throw if a target
    // already exists.
    fs::remove_all(root.parent_path(), ignored);
    // create_directories also makes the parents, so dataFolder and emailFolder come from their
    // subfolders here.
    for (const fs::path& folder : {programFolder, dataFolder / "PESQUISA", updateFolder, emailFolder / "Textos",
                                   publishedFolder, ftpFolder}) {
        fs::create_directories(folder);
    }
    fs::copy_file(utf8Path(VELMORA_PROGRAM), program);
    // The client built beside the running test program is copied under clientName, so the program
    // folder holds it as fbclient.dll or under the other name chosen.
    fs::copy_file(platform::runningProgramFile().parent_path() / "fbclient.dll", programFolder / clientName);
    // The same time as the program's: no newer copy, nothing handed over to the updater.
    fs::copy_file(program, updateFolder / program.filename());
    fs::last_write_time(updateFolder / program.filename(), fs::last_write_time(program));
    // An empty updater file is enough, since nothing is handed to it.
    writeBytes(updateFolder / "velmoraAtualizador.exe", "");

    fs::copy_file(cycleFolder / "velmora.fdb", dataFolder / "velmora.fdb");
    // The ERP INI names the server INI by its Windows path.
    writeBytes(programFolder / "velmoraempresa.ini",
               utf8ToWindows1252("[IniServidor]\r\nnomearquivo=" + utf8Text(dataFolder / "velmora.ini") + "\r\n"));
    // The path as the server sees it, with its own separator, as an administrator writes it for a Linux server.
    writeBytes(dataFolder / "velmora.ini",
               utf8ToWindows1252("[Database]\r\nServidor=127.0.0.1/" + std::to_string(portIn(firebirdFixture)) +
                                 "\r\npath=" + linuxPath(dataFolder) + "/\r\nname=velmora.fdb\r\n"));
    writeBytes(emailFolder / "Textos" / "Email Aviso.txt", readBytes(cycleFolder / "Email Aviso.txt"));
    // Written as raw bytes, not passed through utf8ToWindows1252.
    writeBytes(dataFolder / "PESQUISA" / "PQS_20261210_0001.txt",
               "PESQUISA=SATISFACAO\r\nCLIENTE=1001\r\nNOTA=9\r\nCOMENTARIO=Atendimento r\xE1pido\r\n");

    // Connects as host/port:path, with the database named by its Linux path, because the Linux
    // server opens the file itself.
    database = std::make_unique<Connection>(ConnectionSettings{
        "127.0.0.1/" + std::to_string(portIn(firebirdFixture)) + ":" + linuxPath(dataFolder / "velmora.fdb"),
        "SYSDBA", "plorvatec"});
    // The folder is stored with a trailing backslash.
    database->execute("update tab_parametro set nm_pasta_email = '" + utf8Text(emailFolder) + "\\'");
    database->execute("update tab_relatorio set ds_pasta_salvar = '" + utf8Text(publishedFolder) +
                      "\\' where ds_pasta_salvar is not null");
    // Only reports whose tp_publicacao is 2 get the FTP settings; their folder "/<name>/" is
    // ftpFolder as seen from the FTP server's root.
    database->execute("update tab_relatorio set ds_servidor_ftp = '127.0.0.1', no_porta_ftp = " +
                      std::to_string(portIn(ftpFixture)) +
                      ", ds_usuario_ftp = 'velmora', ds_senha_ftp = 's3nh@-Secreta', ds_pasta_ftp = '/" + name + "/' "
                      "where tp_publicacao = 2");
    // Closes the connection so the program under test has the database to itself.
    database->close();
}

}  // namespace velmora::test
