/*
 * Converts a UTF-8 database path for clients that take only the ANSI code page. When the
 * conversion fails, it throws a DatabaseError that names both the path and the client.
 */
#include "database/database_path.h"

#include "database/database_error.h"

namespace velmora {

std::string databasePathForAnsiClient(const std::string& utf8Path, const std::string& clientDescription) {
    // An empty optional leads to the throw below rather than to an approximate path.
    if (std::optional<std::string> ansi = platform::ansiCodePageText(utf8Path)) {
        return *ansi;
    }
    throw DatabaseError("O caminho do banco de dados \"" + utf8Path +
                        "\" tem caracteres que a página de código do sistema não representa, e o cliente " +
                        clientDescription +
                        " só aceita caminhos nessa página de código (o Firebird 2.5 e os mais novos aceitam qualquer "
                        "caminho). Use um caminho sem esses caracteres ou um cliente Firebird 2.5 ou mais novo.");
}

}  // namespace velmora
