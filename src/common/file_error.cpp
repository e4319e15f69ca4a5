/*
 * Turns errno values into Portuguese reasons and builds the user-facing sentences around them:
 * fileErrorMessage wraps fileErrorReason's text with the action and the path in UTF-8, while
 * fileTooLargeReason words a size limit on its own. No value is left without a text; an unknown
 * one falls back to its number with the C library's wording.
 */
#include "common/file_error.h"

#include <cerrno>
#include <cstring>

#include "common/ptbr_format.h"
#include "common/utf8_path.h"

namespace velmora {

std::string fileErrorReason(int errnoValue) {
    // Several codes share one text (EACCES and EPERM, EBUSY and ETXTBSY, EMFILE and ENFILE), since
    // what the user can do about them is the same.
    switch (errnoValue) {
    case ENOENT:
        return "arquivo ou pasta não encontrado";
    case EACCES:
    case EPERM:
        return "acesso negado";
    // What stands where a file is expected; reading or writing it would wait for good or never end.
    case EISDIR:
        return "não é um arquivo comum, e sim uma pasta";
    case ESPIPE:
        return "não é um arquivo comum, e sim uma fila FIFO (pipe)";
    case ENODEV:
        return "não é um arquivo comum, e sim um dispositivo";
    case ENXIO:
        return "não é um arquivo comum, e sim um soquete ou um dispositivo ausente";
    case EFBIG:
        return "o arquivo é grande demais";
    case ENOTDIR:
        return "uma parte do caminho não é uma pasta";
    case ENAMETOOLONG:
        return "nome de arquivo muito longo";
    case EEXIST:
        return "o arquivo já existe";
    case ENOSPC:
        return "não há espaço livre no disco";
#ifdef EDQUOT
    case EDQUOT:
        return "cota de disco excedida";
#endif
    case EROFS:
        return "o disco só permite leitura";
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return "o arquivo está em uso por outro programa";
    // A network folder lost or silent: Linux gives these for SMB and NFS shares, and Windows codes map onto them.
    case ECONNRESET:
    case ECONNABORTED:
    case ENETRESET:
    case ENETDOWN:
    case ENOTCONN:
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
        return "a conexão com a pasta da rede foi perdida";
    case ETIMEDOUT:
        return "a pasta da rede não respondeu a tempo";
    case EHOSTUNREACH:
    case ENETUNREACH:
        return "a pasta da rede não foi encontrada";
    case EMFILE:
    case ENFILE:
        return "arquivos abertos demais";
    case EIO:
        return "erro de leitura ou gravação no dispositivo";
    case ENOEXEC:
        return "o arquivo não é um programa que este sistema possa executar";
    case ECANCELED:
        return "a operação foi cancelada";
    default:
        // An unmapped value, say 5000, reads "erro 5000 (...)" with whatever strerror returns for
        // it, which may be in English.
        return "erro " + std::to_string(errnoValue) + " (" + std::strerror(errnoValue) + ")";
    }
}

std::string fileTooLargeReason(long long size, std::size_t limit) {
    const std::string limitText = formatFixed(static_cast<std::int64_t>(limit), 0, 0, true) + " bytes";
    // A negative size means the reader did not learn it, so only the limit is named.
    if (size < 0) {
        return "o arquivo passa do limite de " + limitText;
    }
    return "o arquivo tem " + formatFixed(size, 0, 0, true) + " bytes, acima do limite de " + limitText;
}

std::string fileErrorMessage(std::string_view action, const std::filesystem::path& path, int errnoValue) {
    std::string message = "Não foi possível ";
    message += action;
    message += " o arquivo ";
    message += utf8Text(path);
    message += ": ";
    message += fileErrorReason(errnoValue);
    return message;
}

}  // namespace velmora
