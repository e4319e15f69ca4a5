/*
 * Tests how ErpSettings finds the database connection text and the server data folder from the
 * ERP's INI files beside the program. It uses a throwaway ERP installation, a recording UI and a
 * recording process. A missing INI while reading the connection throws SettingsMissing with no
 * message box. While reading the data folder it instead shows one box and asks the process to
 * quit, yet still returns a folder text.
 */
#include "monitor/erp_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "monitor/recording_ui.h"
#include "support/erp_installation.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::ErpInstallation;
using test::ProcessEnded;
using test::RecordingProcess;
using test::RecordingUi;

class ErpSettingsTest : public ::testing::Test {
protected:
    ErpInstallation erp;
    RecordingUi ui;
    RecordingProcess process;
    // Declared last because members initialize in declaration order and settings takes the
    // installation's program path, the UI and the process.
    ErpSettings settings{erp.programPath(), ui, process};
};

TEST_F(ErpSettingsTest, ConnectionTextJoinsServerPathAndName) {
    struct Case {
        const char* server;
        const char* path;
        const char* name;
        std::string expected;
    };
    // A blank server gives a bare local path, spaces around server, path and name are trimmed, and
    // a server with a /port suffix is kept whole before the colon.
    const Case cases[] = {
        {"", "/srv/erp/", "velmora.fdb", "/srv/erp/velmora.fdb"},
        {"   ", "/srv/erp/", "velmora.fdb", "/srv/erp/velmora.fdb"},
        {"dbhost", "/srv/erp/", "velmora.fdb", "dbhost:/srv/erp/velmora.fdb"},
        {"127.0.0.1/3051", "/srv/erp/", "velmora.fdb", "127.0.0.1/3051:/srv/erp/velmora.fdb"},
        {"", "  /srv/erp/", "velmora.fdb  ", "/srv/erp/velmora.fdb"},
    };
    for (const Case& c : cases) {
        erp.writeServerIni(c.server, c.path, c.name);
        EXPECT_EQ(settings.databasePath(), c.expected) << "server '" << c.server << "'";
    }
    EXPECT_TRUE(ui.messageBoxes.empty());
}

TEST_F(ErpSettingsTest, TheErp4IniWinsWhenTheErp4ProgramIsInstalled) {
    const fs::path otherServerIni = erp.dataFolder() / "velmora4.ini";
    // The ERP4 program INI points at a second server INI through nomearquivo under [IniServidor].
    // As the two expectations show, it takes over only once the ERP4 program file exists.
    std::ofstream(erp.programFolder() / "velmoraempresa4.ini") << "[IniServidor]\nnomearquivo=" << otherServerIni.string() << "\n";
    std::ofstream(otherServerIni) << "[Database]\npath=/erp4/\nname=quatro.fdb\n";

    EXPECT_EQ(settings.databasePath(), erp.dataFolderText() + "velmora.fdb");
    std::ofstream(erp.programFolder() / "velmoraempresa4.exe") << "x";
    EXPECT_EQ(settings.databasePath(), "/erp4/quatro.fdb");
}

// Start-up tells it in a notice that closes by itself; no box waits for a click while the lock is held.
TEST_F(ErpSettingsTest, AMissingServerOrErpIniStopsTheStartWhenReadingTheConnection) {
    for (const bool erpIni : {false, true}) {
        fs::remove(erpIni ? erp.erpIni() : erp.serverIni());
        try {
            // With the ERP INI gone serverIniFile is the call that must throw, and with the server
            // INI gone databasePath is.
            erpIni ? settings.serverIniFile() : settings.databasePath();
            ADD_FAILURE() << "no error";
        } catch (const SettingsMissing& missing) {
            EXPECT_STREQ(missing.what(), "Não foi encontrado o arquivo de inicialização");
        }
        EXPECT_TRUE(ui.messageBoxes.empty());
    }
}

TEST_F(ErpSettingsTest, ServerDataFolderIsTheFolderOfTheServerIni) {
    EXPECT_EQ(settings.serverDataFolder(), erp.dataFolderText());
    EXPECT_EQ(process.quitRequests, 0);

    // Missing server INI: the user is told, the end is asked for, and the folder text still comes back.
    fs::remove(erp.serverIni());
    EXPECT_EQ(settings.serverDataFolder(), erp.dataFolderText());
    ASSERT_EQ(ui.messageBoxes.size(), 1u);
    EXPECT_EQ(ui.messageBoxes[0].text, "Não foi encontrado o arquivo de inicialização dentro da pasta velmora Empresa");
    // The quit is only requested, once: the process is not ended, and the folder text still came
    // back.
    EXPECT_EQ(process.quitRequests, 1);
    EXPECT_EQ(process.endCount, 0);
}

TEST_F(ErpSettingsTest, AServerIniNamedWithoutFolderGivesAnEmptyDataFolder) {
    std::ofstream(erp.programFolder() / "velmora.ini") << "[Database]\n";
    erp.writeErpIni("velmora.ini");
    // A server INI named without a folder gives an empty folder text, not the program folder.
    EXPECT_EQ(settings.serverDataFolder(), "");
}

TEST_F(ErpSettingsTest, WithoutErpIniTheDadosFolderBesideTheProgramFolderIsUsed) {
    fs::remove(erp.erpIni());
    // Without the ERP INI the folder falls back to Dados beside the program folder, with a
    // trailing slash.
    const std::string expected = erp.root().string() + "/Dados/";

    EXPECT_EQ(settings.serverDataFolder(), expected);
    ASSERT_EQ(ui.messageBoxes.size(), 1u);
    EXPECT_EQ(ui.messageBoxes[0].text, "Não foi encontrado a pasta Dados no servidor");
    EXPECT_EQ(process.quitRequests, 1);

    fs::create_directory(erp.root() / "Dados");
    // Once the folder exists, the same text comes back and no new box is added.
    EXPECT_EQ(settings.serverDataFolder(), expected);
    EXPECT_EQ(ui.messageBoxes.size(), 1u);
}

}  // namespace
}  // namespace velmora
