#include "monitor/lock_freshness.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/utf8_path.h"
#include "monitor/instance_lock.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// As the monitor spells the server data folder and its own path: with the system's separator.
const std::string kSeparator(1, static_cast<char>(fs::path::preferred_separator));

void backdate(const fs::path& path, std::chrono::seconds age) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

TEST(LockFreshness, TheAgeIsMeasuredAgainstTheFoldersOwnClockAndLeavesNothingBehind) {
    ScratchFolder folder;
    const fs::path lock = folder / "velmoraMonitorPublicacao.lock";
    InstanceLock(lock, kSeparator + "erp" + kSeparator + "velmoraMonitorPublicacao").create();

    const auto fresh = lockFileAge(lock);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_LE(*fresh, 60s);

    backdate(lock, 10min);
    const auto old = lockFileAge(lock);
    ASSERT_TRUE(old.has_value());
    // File times come from the kernel's coarse clock, a few milliseconds behind the one the test sets them by.
    EXPECT_GE(*old, 9min + 59s);
    EXPECT_LT(*old, 11min);

    // A lock from a machine whose clock runs ahead is not old.
    fs::last_write_time(lock, fs::file_time_type::clock::now() + 10min);
    EXPECT_LT(*lockFileAge(lock), 0s);

    EXPECT_FALSE(lockFileAge(folder / "other.lock").has_value());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1) << "only the lock";
}

TEST(LockFreshness, AFolderThatCannotTakeAProbeGivesNoAge) {
    ScratchFolder folder;
    const fs::path lock = folder / "velmoraMonitorPublicacao.lock";
    std::ofstream(lock) << "x";
    fs::create_directory(folder / ("velmoraMonitorPublicacao.lock." + std::to_string(::getpid()) + ".hora"));
    EXPECT_FALSE(lockFileAge(lock).has_value()) << "a probe that could not be written tells nothing";
}

TEST(LockFreshness, TheRefresherKeepsALockFreshUntilItGoes) {
    ScratchFolder folder;
    const fs::path lock = folder / "velmoraMonitorPublicacao.lock";
    InstanceLock instanceLock(lock, kSeparator + "Gestão" + kSeparator + "velmoraMonitorPublicacao");
    ASSERT_TRUE(instanceLock.create());
    backdate(lock, 1h);
    {
        const LockRefresher refresher(instanceLock, 10ms);
        const auto deadline = std::chrono::steady_clock::now() + 30s;  // only keeps a broken build from hanging
        while (*lockFileAge(lock) > 60s && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_LE(*lockFileAge(lock), 60s);
    }
    backdate(lock, 1h);
    std::this_thread::sleep_for(50ms);
    EXPECT_GE(*lockFileAge(lock), 59min) << "no refresh after the refresher went";
}

// A lock left behind is taken over; one that was rewritten after it was seen, or that another start wrote, stays.
TEST(LockFreshness, OnlyTheLockThatWasSeenLeftBehindIsTakenOver) {
    ScratchFolder folder;
    const fs::path lock = folder / "velmoraMonitorPublicacao.lock";
    std::ofstream(lock, std::ios::binary) << "monitor antigo\r\n";
    backdate(lock, 10min);
    const auto seen = lookAtLock(lock);
    ASSERT_TRUE(seen.has_value());

    InstanceLock late(lock, kSeparator + "erp" + kSeparator + "velmoraMonitorPublicacao");
    std::ofstream(lock, std::ios::binary) << "monitor antigo\r\n";  // its monitor came back and rewrote it
    EXPECT_FALSE(late.takeOver(*seen));
    EXPECT_EQ(lookAtLock(lock)->bytes, "monitor antigo\r\n") << "put back as it was";

    backdate(lock, 10min);
    InstanceLock first(lock, kSeparator + "erp" + kSeparator + "velmoraMonitorPublicacao");
    const LockClaim claim = claimLock(first);
    EXPECT_EQ(claim.outcome, LockClaim::Outcome::TakenOver);
    EXPECT_GE(claim.abandonedFor, 9min);
    const std::string firstBytes = lookAtLock(lock)->bytes;
    EXPECT_NE(firstBytes, "monitor antigo\r\n");

    EXPECT_FALSE(late.takeOver(*seen)) << "the lock seen is gone: another start's stays";
    EXPECT_EQ(lookAtLock(lock)->bytes, firstBytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1) << "only the lock";
}

#ifndef _WIN32
// Starts on several machines find the same lock left behind and all try to take it over at once: one of them holds
// it, every other is refused, and nothing but the winner's lock is left in the folder. Each start is a process of
// its own, as on the machines; they are let go together, and the race is run many times. The winner keeps running
// until every start has had its go: the lock of a run of this computer that ended is left behind at once.
TEST(LockFreshness, OfStartsThatTakeOverOneLockAtOnceExactlyOneWins) {
    constexpr int kRounds = 40;
    constexpr int kStarts = 4;
    ScratchFolder folder;
    const fs::path lock = folder / "velmoraMonitorPublicacao.lock";
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        fs::remove(lock);
        std::ofstream(lock, std::ios::binary) << "Este arquivo indica que o monitor antigo est\xE1 em execu\xE7\xE3o.\r\n";
        backdate(lock, 10min);

        int gate[2];
        int claimed[2];
        int release[2];
        ASSERT_EQ(::pipe(gate), 0);
        ASSERT_EQ(::pipe(claimed), 0);
        ASSERT_EQ(::pipe(release), 0);
        std::vector<pid_t> starts;
        for (int start = 0; start < kStarts; ++start) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(gate[1]);
                ::close(claimed[0]);
                ::close(release[1]);
                char ignored;
                static_cast<void>(::read(gate[0], &ignored, 1));  // all go when the gate closes
                int outcome = 2;
                try {
                    InstanceLock own(lock, kSeparator + "erp" + kSeparator + "velmoraMonitorPublicacao");
                    outcome = claimLock(own).outcome == LockClaim::Outcome::Refused ? 1 : 0;
                } catch (...) {
                }
                static_cast<void>(::write(claimed[1], "x", 1));
                static_cast<void>(::read(release[0], &ignored, 1));  // all end when the release closes
                ::_exit(outcome);
            }
            starts.push_back(child);
        }
        ::close(gate[0]);
        ::close(claimed[1]);
        ::close(release[0]);
        ::close(gate[1]);
        int claims = 0;
        for (char ignored; claims < kStarts && ::read(claimed[0], &ignored, 1) == 1;) {
            ++claims;
        }
        ::close(claimed[0]);
        ::close(release[1]);
        EXPECT_EQ(claims, kStarts);

        std::vector<pid_t> winners;
        for (const pid_t start : starts) {
            int status = 0;
            ASSERT_EQ(::waitpid(start, &status, 0), start);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 2) << "a start failed with a file error";
            if (WEXITSTATUS(status) == 0) {
                winners.push_back(start);
            }
        }
        ASSERT_EQ(winners.size(), 1u);
        EXPECT_NE(test::readBytes(lock).find(", processo " + std::to_string(winners[0]) + ", "), std::string::npos)
            << test::readBytes(lock);
        EXPECT_EQ(test::namesIn(folder.path()), std::vector<std::string>{"velmoraMonitorPublicacao.lock"});
    }
}
#endif

}  // namespace
}  // namespace velmora
