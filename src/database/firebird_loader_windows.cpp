/*
 * Finds and loads a 64-bit Firebird or InterBase client on Windows. firebirdClientSearch gathers
 * the monitor's folder, the folders registered under the Firebird Instances key and the system
 * folder. FirebirdClientSearch::folders puts them in order and drops repeats.
 * loadFirebirdClientLibrary tries fbclient.dll and then gds32.dll in each folder through
 * tryClient, and returns the first that loads and binds every required function. Otherwise it
 * gathers each refusal into one FirebirdClientMissing message, adding advice on where a 64-bit
 * client goes when only 32-bit ones or none were found.
 */
#include "database/firebird_loader.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/firebird_client_search.h"
#include "common/platform_files.h"
#include "common/utf8_path.h"
#include "common/windows_error.h"

namespace velmora {

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kClientFile[] = L"fbclient.dll";
// InterBase's name for its client, which Firebird installs too for older programs.
constexpr wchar_t kLegacyClientFile[] = L"gds32.dll";
const char* const kWhatTheMonitorNeeds =
    "O monitor precisa de um cliente de 64 bits do Firebird (fbclient.dll) ou do InterBase (gds32.dll).";

// Closes the key on every return path of registeredInstallationFolders. A handle left null by a
// failed open is not closed.
struct RegistryKey {
    HKEY handle = nullptr;
    ~RegistryKey() {
        if (handle != nullptr) {
            ::RegCloseKey(handle);
        }
    }
};

std::vector<fs::path> registeredInstallationFolders() {
    RegistryKey instances;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Firebird Project\\Firebird Server\\Instances", 0,
                        KEY_QUERY_VALUE, &instances.handle) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<fs::path> folders;
    // Enumerates values by index until the registry reports no more. An index that fails for
    // another reason is skipped, and the loop goes on.
    for (DWORD index = 0;; ++index) {
        std::wstring name(16384, L'\0');  // the longest value name the registry allows
        // nameLength goes in as the room in characters and comes back as the name's length without
        // its terminator, so the resize below trims the buffer to the name.
        auto nameLength = static_cast<DWORD>(name.size());
        const LSTATUS status =
            ::RegEnumValueW(instances.handle, index, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            continue;
        }
        name.resize(nameLength);
        // The first call, with no buffer, only asks the size in bytes. A size below one character
        // means an empty text and is skipped.
        DWORD size = 0;
        constexpr DWORD kTexts = RRF_RT_REG_SZ;  // a REG_EXPAND_SZ one too, expanded
        if (::RegGetValueW(instances.handle, nullptr, name.c_str(), kTexts, nullptr, nullptr, &size) !=
                ERROR_SUCCESS ||
            size < sizeof(wchar_t)) {
            continue;
        }
        std::wstring folder(size / sizeof(wchar_t), L'\0');
        if (::RegGetValueW(instances.handle, nullptr, name.c_str(), kTexts, nullptr, folder.data(), &size) ==
            ERROR_SUCCESS) {
            // The size counts the terminator, so the text is cut at the first null character.
            folder.resize(wcsnlen(folder.c_str(), folder.size()));
            if (!folder.empty()) {
                folders.emplace_back(folder);
            }
        }
    }
    return folders;
}

fs::path systemFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    // GetSystemDirectoryW returns the length when the folder fits, a larger size when it does not,
    // and 0 on failure. The last two leave an empty path, which folders() drops.
    folder.resize(length < folder.size() ? length : 0);
    return folder;
}

// Only an existing non-directory counts, so a folder named fbclient.dll is passed over without an
// attempt.
bool isFile(const fs::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string quoted(const fs::path& path) { return "\"" + utf8Text(path) + "\""; }

// Why the client found at `file` does not serve, or nothing when it does and `loaded` holds it.
struct Attempt {
    LoadedFirebirdClient loaded;
    // Set only for a 32-bit client, so that the final message can say where a 64-bit one should
    // go.
    bool wrongBitness = false;
    std::string refusal;
};

Attempt tryClient(const fs::path& file) {
    const std::string name = "A biblioteca do cliente Firebird " + quoted(file);
    // Its own folder first for what it needs (Firebird ships its C++ runtime beside it), then the system's.
    HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr,
                                      LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr) {
        const DWORD error = ::GetLastError();
        // Two errors mean the file is built for another machine type. A missing dependency gets
        // its own hint, and any other error carries the system's reason.
        switch (error) {
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
            return {{}, true, name + " é de 32 bits; este monitor é um programa de 64 bits."};
        case ERROR_MOD_NOT_FOUND:
            return {{}, false,
                    name + " não pôde ser carregada porque falta uma biblioteca de que ela depende (por exemplo, o "
                           "Microsoft Visual C++ Redistributable de 64 bits)."};
        default:
            return {{}, false, name + " não pôde ser carregada: " + windowsErrorReason(error) + "."};
        }
    }
    FirebirdClient client;
    const std::string missing = bindFirebirdFunctions(client, [module](const char* function) {
        return reinterpret_cast<void*>(::GetProcAddress(module, function));
    });
    // A client lacking a required function is unloaded, so the search goes on without holding it.
    if (!missing.empty()) {
        ::FreeLibrary(module);
        return {{}, false, name + " não tem a função " + missing + ", de que o monitor precisa."};
    }
    client.file = utf8Text(file);
    return {{module, std::move(client)}, false, {}};
}

// The separator goes only between parts; no parts give an empty text.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

// A 32-bit client usually is the ERP's own: it must stay where it is, and a 64-bit one can go beside the monitor
// unless that is the very place.
std::string whereA64BitClientGoes(const FirebirdClientSearch& search, const std::vector<fs::path>& wrongBitness) {
    // Compared with the exact path programFolder / fbclient.dll, so a 32-bit gds32.dll in the
    // program folder does not count here.
    const bool inProgramFolder =
        std::find(wrongBitness.begin(), wrongBitness.end(), search.programFolder / kClientFile) != wrongBitness.end();
    if (!inProgramFolder) {
        return "Copie o fbclient.dll de 64 bits para a pasta do monitor, " + quoted(search.programFolder) +
               ", sem substituir o fbclient.dll de 32 bits que o ERP usa.";
    }
    return "O fbclient.dll de 32 bits da pasta do monitor é o que o ERP usa e deve ficar; instale o cliente de 64 "
           "bits do Firebird (o monitor o encontra pela instalação registrada) ou copie o fbclient.dll de 64 bits "
           "para a pasta de sistema, " +
           quoted(search.systemFolder) + ".";
}

}  // namespace

std::vector<fs::path> FirebirdClientSearch::folders() const {
    std::vector<fs::path> ordered{programFolder};
    ordered.insert(ordered.end(), installationFolders.begin(), installationFolders.end());
    ordered.push_back(systemFolder);
    std::vector<fs::path> once;
    for (const fs::path& folder : ordered) {
        // Repeats are found by comparing normalized paths without regard to case.
        // "C:\Firebird\.\bin" and "c:\firebird\bin" count once, and the first spelling is the one
        // kept.
        const fs::path plain = folder.lexically_normal();
        const bool seen = std::any_of(once.begin(), once.end(), [&](const fs::path& earlier) {
            return _wcsicmp(earlier.lexically_normal().c_str(), plain.c_str()) == 0;
        });
        // An empty folder, such as a system folder that could not be read, is dropped.
        if (!folder.empty() && !seen) {
            once.push_back(folder);
        }
    }
    return once;
}

FirebirdClientSearch firebirdClientSearch() {
    // The monitor's own folder comes first, so a client placed beside it wins over any
    // installation or the system folder.
    return {runningProgramFile().parent_path(), registeredInstallationFolders(), systemFolder()};
}

LoadedFirebirdClient loadFirebirdClientLibrary(const FirebirdClientSearch& search) {
    const std::vector<fs::path> folders = search.folders();
    std::vector<std::string> refusals;
    std::vector<fs::path> wrongBitness;
    for (const fs::path& folder : folders) {
        // In each folder fbclient.dll is tried before gds32.dll, and one folder is finished before
        // the next is started.
        for (const wchar_t* name : {kClientFile, kLegacyClientFile}) {
            const fs::path file = folder / name;
            if (!isFile(file)) {
                continue;
            }
            Attempt attempt = tryClient(file);
            if (attempt.loaded.module != nullptr) {
                // The first client that serves ends the search, and the refusals gathered so far
                // are dropped.
                return std::move(attempt.loaded);
            }
            refusals.push_back(attempt.refusal);
            if (attempt.wrongBitness) {
                wrongBitness.push_back(file);
            }
        }
    }
    std::vector<std::string> searched;
    for (const fs::path& folder : folders) {
        searched.push_back(quoted(folder));
    }
    // When no file was found at all, the message lists the folders searched. Otherwise it is the
    // refusals, one after another.
    std::string message = refusals.empty() ? "Não foi encontrada a biblioteca do cliente Firebird (fbclient.dll ou gds32.dll) "
                                             "em nenhuma destas pastas: " +
                                                 joined(searched, ", ") + "."
                                           : joined(refusals, " ");
    message += std::string(" ") + kWhatTheMonitorNeeds;
    // Advice on a 64-bit client is added when nothing was found or some file was 32-bit. Refusals
    // for other reasons alone get none.
    if (refusals.empty() || !wrongBitness.empty()) {
        message += " " + whereA64BitClientGoes(search, wrongBitness);
    }
    throw FirebirdClientMissing(message);
}

}  // namespace platform

// The library stays loaded for the life of the program.
FirebirdClient loadFirebirdClient() {
    return platform::loadFirebirdClientLibrary(platform::firebirdClientSearch()).client;
}

}  // namespace velmora
