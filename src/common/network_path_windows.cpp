/*
 * Explains on Windows why a path may be out of this process's reach: a drive letter is judged by
 * GetDriveTypeW on its root, a UNC path by trying to open its share, and a mapped drive is named
 * with the network path it stands for when WNetGetUniversalNameW knows it. Each answer is a
 * Portuguese sentence ending in advice, or empty when nothing applies.
 */
#include "common/network_path.h"

#include <windows.h>
#include <winnetwk.h>

#include <cwctype>
#include <vector>

#include "common/wide_text.h"
#include "common/windows_error.h"

namespace velmora::platform {

namespace {

constexpr const char* kUseUncPath =
    "Um serviço não vê as unidades de rede mapeadas pelos usuários: escreva no arquivo INI o caminho de rede "
    "completo (\\\\servidor\\compartilhamento\\...) em vez da letra da unidade.";

bool startsWithDriveLetter(const std::wstring& path) {
    return path.size() >= 2 && path[1] == L':' && std::iswalpha(path[0]);
}

bool isUncPath(const std::wstring& path) {
    return path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.';
}

std::string accountName() {
    wchar_t name[257] = {};
    DWORD length = static_cast<DWORD>(std::size(name));
    return ::GetUserNameW(name, &length) ? narrow(name) : std::string("?");
}

std::string computerAccount() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    // A computer reaches the network as an account named after it with a trailing "$"; when the
    // name cannot be read, "COMPUTADOR" is used in its place.
    return (::GetComputerNameW(name, &length) ? narrow(std::wstring(name, length)) : std::string("COMPUTADOR")) + "$";
}

// \\server\share\ of a UNC path; empty when the path names no share.
std::wstring shareOf(const std::wstring& path) {
    // For "\\srv\dados\a.txt" the server ends at index 5 and the share at 11, giving
    // "\\srv\dados\"; "\\srv\dados" gets a backslash added, and "\\srv" or "\\srv\" gives nothing.
    const auto serverEnd = path.find(L'\\', 2);
    if (serverEnd == std::wstring::npos || serverEnd + 1 >= path.size()) {
        return {};
    }
    const auto shareEnd = path.find(L'\\', serverEnd + 1);
    return shareEnd == std::wstring::npos ? path + L'\\' : path.substr(0, shareEnd + 1);
}

// The network path a mapped drive's path stands for; empty when the system does not know it (not connected).
std::wstring universalName(const std::wstring& path) {
    std::vector<char> buffer(4096);
    DWORD size = static_cast<DWORD>(buffer.size());
    // A universal name that does not fit in 4096 bytes, or a drive that is not connected, fails
    // here and yields empty.
    if (::WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size) != NO_ERROR) {
        return {};
    }
    const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
    return info->lpUniversalName != nullptr ? info->lpUniversalName : L"";
}

std::string mappedDriveText(const std::wstring& path) {
    const std::wstring unc = universalName(path);
    return "A unidade " + narrow(path.substr(0, 2)) + " é uma unidade de rede mapeada" +
           (unc.empty() ? std::string() : " (o caminho " + narrow(unc) + ")") + ". " + kUseUncPath;
}

}  // namespace

std::string unreachablePathAdvice(const std::string& path) {
    const std::wstring wide = widen(path);
    if (startsWithDriveLetter(wide)) {
        const std::wstring root = wide.substr(0, 2) + L"\\";
        switch (::GetDriveTypeW(root.c_str())) {
        // The root has no volume behind it for this account, as with a drive letter mapped only in
        // another user's session.
        case DRIVE_NO_ROOT_DIR:
            return "A unidade " + narrow(wide.substr(0, 2)) + " não existe para a conta " + accountName() + ". " +
                   kUseUncPath;
        case DRIVE_REMOTE:
            return mappedDriveText(wide);
        default:
            return {};
        }
    }
    if (isUncPath(wide)) {
        const std::wstring share = shareOf(wide);
        if (share.empty() || ::GetFileAttributesW(share.c_str()) != INVALID_FILE_ATTRIBUTES) {
            return {};  // the share opens: the file itself is missing
        }
        // The error is taken at once, before accountName and computerAccount make system calls of
        // their own that may replace it.
        const DWORD error = ::GetLastError();
        return "O compartilhamento " + narrow(share) + " não pôde ser aberto pela conta " + accountName() + ": " +
               windowsErrorReason(error) + ". Um serviço na conta Sistema Local (LocalSystem) acessa a rede como a " +
               "conta do computador (" + computerAccount() + "): dê a ela acesso ao compartilhamento, ou instale o " +
               "serviço com uma conta do domínio que o alcance.";
    }
    return {};
}

std::string mappedDriveWarning(const std::string& path) {
    const std::wstring wide = widen(path);
    if (!startsWithDriveLetter(wide) || ::GetDriveTypeW((wide.substr(0, 2) + L"\\").c_str()) != DRIVE_REMOTE) {
        return {};
    }
    return narrow(wide) + ": " + mappedDriveText(wide);
}

}  // namespace velmora::platform
