#pragma once

#include <chrono>
#include <string>

namespace velmora {

class Connection;

inline constexpr const char* kInitialErpVersion = "Versao Inicial";

// What the upgrade leaves known about the ERP's version.
struct ErpVersionInfo {
    std::string erpVersion;     // VERSAO_ERP, "Versao Inicial" when null or just added
    std::string scriptRun;  // script_rodado as text; read only when the columns were already there
    std::string unfinished;  // why the upgrade waits for a later start; empty when it is complete
};

// How long a start waits for a parameter row that another ERP user holds.
inline constexpr std::chrono::seconds kParameterRowPatience{20};

// Gives TAB_PARAMETRO its two version columns when VERSAO_ERP is missing (filled from the update log),
// otherwise reads them. Columns that a start added but could not fill (both empty) are filled by the next one.
// A row another ERP user holds is waited for up to `patience`, then left to a later start (`unfinished`).
// Other database errors pass to the caller.
ErpVersionInfo upgradeParameterTable(Connection& connection, std::chrono::seconds patience = kParameterRowPatience);

}  // namespace velmora
