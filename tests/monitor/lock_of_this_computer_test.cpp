// A lock whose writer ran on this computer and has ended is taken over at once; one of a run still going, or of
// another computer, only once nobody rewrote it for five minutes.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/platform_files.h"
#include "common/text_encoding.h"
#include "monitor/instance_lock.h"
#include "monitor/lock_freshness.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Uses the platform's preferred separator so the program path is spelled as the monitor spells it,
// for example "/erp/velmoraMonitorPublicacao" on Linux.
const std::string kSeparator(1, static_cast<char>(fs::path::preferred_separator));
// Both lockNaming and every InstanceLock use this path, so written locks and locks that claims
// create name the same program.
const std::string kProgram = kSeparator + "erp" + kSeparator + "velmoraMonitorPublicacao";

// A process of another program that ended at once. Until collected, its number stays its own: on Linux its exit
// status waits for this test to collect it, on Windows this test holds a handle to it.
class EndedProcess {
public:
    // On Windows it runs cmd.exe with "exit 0" and no window, waits up to 60 seconds and keeps the
    // process handle. On other systems it forks a child that exits at once, then waits with
    // WNOWAIT, which sees the exit without reaping, so the number stays taken.
    EndedProcess() {
#ifdef _WIN32
        wchar_t system[MAX_PATH] = {};
        ::GetSystemDirectoryW(system, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c exit 0";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                              &startup, &started)) {
            throw std::runtime_error("cmd.exe did not start");
        }
        ::CloseHandle(started.hThread);
        process_ = started.hProcess;
        number_ = static_cast<long>(started.dwProcessId);
        ::WaitForSingleObject(process_, 60000);
#else
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        number_ = child;
        siginfo_t ended{};
        ::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT);
#endif
    }
    // Collecting in the destructor releases the handle or reaps the child even when a case never
    // calls collect.
    ~EndedProcess() { collect(); }
    // Copies are forbidden so that a single owner collects each process once.
    EndedProcess(const EndedProcess&) = delete;
    EndedProcess& operator=(const EndedProcess&) = delete;

    long number() const { return number_; }
    // Repeated calls do nothing: the handle is cleared on Windows, and the flag stops a second
    // waitpid elsewhere. Once collected, the system may give the number to another process.
    void collect() {
#ifdef _WIN32
        if (process_ != nullptr) {
            ::CloseHandle(process_);
            process_ = nullptr;
        }
#else
        if (!collected_) {
            ::waitpid(static_cast<pid_t>(number_), nullptr, 0);
            collected_ = true;
        }
#endif
    }

private:
    // long holds both a pid_t and a Windows process id.
    long number_ = 0;
#ifdef _WIN32
    HANDLE process_ = nullptr;
#else
    bool collected_ = false;
#endif
};

// A process of another program that runs as long as the system does.
long processOfAnotherProgram() {
#ifdef _WIN32
    // Scans the process list for services.exe and stops at the first match; 0 is returned if none
    // is found, which the test rejects.
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    long found = 0;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found == 0;
         more = ::Process32NextW(snapshot, &entry)) {
        if (::lstrcmpiW(entry.szExeFile, L"services.exe") == 0) {
            found = static_cast<long>(entry.th32ProcessID);
        }
    }
    ::CloseHandle(snapshot);
    return found;
#else
    // Process 1 always exists on these systems.
    return 1;
#endif
}

// A lock as a monitor writes it, naming a computer, a process and the moment its run made it.
std::string lockNaming(const std::string& computer, long process, std::chrono::system_clock::time_point markedAt) {
    // The mark is the run's moment in microseconds since the system clock's epoch.
    const auto mark = std::chrono::duration_cast<std::chrono::microseconds>(markedAt.time_since_epoch()).count();
    // Written in Windows-1252 like the monitor's own lock. The "Computador ..., processo N, marca
    // M" line is what later checks search for as ", processo N, ".
    return utf8ToWindows1252("Este arquivo indica que o monitor " + kProgram + " está em execução.\r\nComputador " +
                             computer + ", processo " + std::to_string(process) + ", marca " +
                             std::to_string(mark) + "\r\n");
}

TEST(LockOfThisComputer, ALockOfAnEndedRunHereIsTakenAtOnceAndAnyOtherOnlyWhenLeftFiveMinutes) {
    ScratchFolder folder;
    const fs::path lock = folder / "velmoraMonitorPublicacao.lock";
    const std::string here = platform::computerName();
    const auto now = std::chrono::system_clock::now();
    EndedProcess ended;
    // This one is reaped before any case runs; ended stays unreaped until its destructor.
    EndedProcess endedAndCollected;
    endedAndCollected.collect();
    const long running = processOfAnotherProgram();
    ASSERT_NE(running, 0) << "no process of another program to name";

    struct Case {
        const char* name;
        std::function<void()> writeLock;  // and what it names
        std::chrono::minutes age;
        bool takenOver;
        // Compared with claim.endedProcess through value_or(0), so 0 expects the claim to report
        // no ended process.
        long endedProcess;  // 0: taken over for its age, if at all
    };
    const Case cases[] = {
        {"this computer, its process ended and collected",
         [&] { test::writeBytes(lock, lockNaming(here, endedAndCollected.number(), now)); }, 0min, true,
         endedAndCollected.number()},
        {"this computer, its process ended but not yet collected",
         [&] { test::writeBytes(lock, lockNaming(here, ended.number(), now)); }, 0min, true, ended.number()},
        {"this computer, its number now another program's",
         [&] { test::writeBytes(lock, lockNaming(here, running, now)); }, 0min, true, running},
        {"this computer, its number now a later run of this program's",
         [&] { test::writeBytes(lock, lockNaming(here, platform::processNumber(), now - 24h)); }, 0min, true,
         platform::processNumber()},
        {"this computer, its run still going",
         [&] { ASSERT_TRUE(InstanceLock(lock, kProgram).create()); }, 4min, false, 0},
        {"this computer, its run still going but silent for six minutes",
         [&] { ASSERT_TRUE(InstanceLock(lock, kProgram).create()); }, 6min, true, 0},
        {"another computer whose name starts with this one's",
         [&] { test::writeBytes(lock, lockNaming(here + "-FILIAL", endedAndCollected.number(), now)); }, 4min,
         false, 0},
        {"another computer, silent for six minutes",
         [&] { test::writeBytes(lock, lockNaming(here + "-FILIAL", endedAndCollected.number(), now)); }, 6min,
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no lock, so the previous case's lock cannot leak into it.
        fs::remove(lock);
        c.writeLock();
        // Backdating comes after writing because writing resets the time; an age of 0 leaves the
        // lock fresh.
        fs::last_write_time(lock, fs::file_time_type::clock::now() - c.age);
        // Kept so that a refusal can be checked to leave the bytes alone, and a takeover to change
        // them.
        const std::string before = test::readBytes(lock);

        InstanceLock start(lock, kProgram);
        const LockClaim claim = claimLock(start);
        if (c.takenOver) {
            EXPECT_EQ(claim.outcome, LockClaim::Outcome::TakenOver);
            EXPECT_EQ(claim.endedProcess.value_or(0), c.endedProcess);
            EXPECT_NE(test::readBytes(lock), before);
            // After a takeover, the lock must name this process.
            EXPECT_NE(test::readBytes(lock).find(", processo " + std::to_string(platform::processNumber()) + ", "),
                      std::string::npos);
        } else {
            EXPECT_EQ(claim.outcome, LockClaim::Outcome::Refused);
            EXPECT_EQ(test::readBytes(lock), before);
        }
        // The claim must leave no probe or temporary file beside the lock.
        EXPECT_EQ(test::namesIn(folder.path()), std::vector<std::string>{"velmoraMonitorPublicacao.lock"});
    }
}

}  // namespace
}  // namespace velmora
