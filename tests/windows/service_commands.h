#pragma once

// Commands an administrator types for the service, run by the Windows tests: the program's own install and
// removal, and `net start` / `net stop`.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "windows/running_program.h"

namespace velmora::test {

inline const std::wstring kService = L"velmoraMonitorPublicacao";

struct CommandResult {
    std::optional<DWORD> exitCode;
    std::string output;
};

// A command run to its end, with what it wrote.
inline CommandResult run(const std::filesystem::path& program, const std::vector<std::wstring>& arguments, const std::filesystem::path& output,
                  std::chrono::seconds limit = std::chrono::seconds(180)) {
    std::optional<DWORD> exitCode;
    {
        test::RunningProgram command(program, arguments, {}, output);
        exitCode = command.waitForEnd(limit);
    }
    return {exitCode, readBytes(output)};
}

inline std::filesystem::path systemProgram(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return std::filesystem::path(folder) / name;
}

inline CommandResult net(const std::wstring& action, const std::filesystem::path& output) {
    return run(systemProgram(L"net.exe"), {action, kService}, output);
}

// Whatever a test leaves, the service does not outlive it: another test's monitor would be refused.
class InstalledService {
public:
    InstalledService(std::filesystem::path program, std::filesystem::path output) : program_(std::move(program)), output_(std::move(output)) {
        run(program_, {L"/remover-servico"}, output_);  // one a broken run left behind
    }
    ~InstalledService() { run(program_, {L"/remover-servico"}, output_); }
    InstalledService(const InstalledService&) = delete;
    InstalledService& operator=(const InstalledService&) = delete;

private:
    std::filesystem::path program_;
    std::filesystem::path output_;
};

}  // namespace velmora::test
