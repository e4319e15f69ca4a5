#pragma once

// An ERP installation for the Windows program's whole cycle under Wine (CTest fixtures: the Linux Firebird server,
// the FTP server and the cycle folder with the sample ERP database): the program folder with the monitor, the ERP
// INI and the Firebird client, the server data folder with the server INI naming the Linux server, a copy of the
// sample database, the update folder, the e-mail and publication folders.

#include <filesystem>
#include <memory>
#include <string>

#include "database/connection.h"

namespace velmora::test {

struct CycleInstallation {
    // Laid out in <cycle folder>/<runName>, publishing to /<runName>/ on the FTP server; by default "windows", or
    // "windows-<client>" for another client (VELMORA_CYCLE_CLIENT).
    explicit CycleInstallation(const std::string& runName = {});

    std::filesystem::path firebirdFixture;
    std::filesystem::path ftpFixture;
    std::filesystem::path cycleFolder;
    std::string clientName;
    std::string name;
    std::filesystem::path root;
    std::filesystem::path programFolder;
    std::filesystem::path program;
    std::filesystem::path dataFolder;
    std::filesystem::path updateFolder;
    std::filesystem::path emailFolder;
    std::filesystem::path publishedFolder;
    std::filesystem::path ftpFolder;
    std::filesystem::path journal;
    std::filesystem::path output;
    std::unique_ptr<Connection> database;
};

}  // namespace velmora::test
