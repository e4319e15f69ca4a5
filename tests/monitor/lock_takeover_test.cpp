#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "monitor/instance_lock.h"
#include "monitor/lock_freshness.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSeparator(1, static_cast<char>(fs::path::preferred_separator));

void backdate(const fs::path& path, std::chrono::seconds age) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// Starts on several machines find the same lock left behind and all try to take it over at once: one of them holds
// it, every other is refused, and nothing but the winner's lock is left in the folder. Each start is a process of
// its own, as on the machines; they are let go together, and the race is run many times.
TEST(LockTakeover, OfStartsThatTakeOverOneLockAtOnceExactlyOneWins) {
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
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> starts;
        for (int start = 0; start < kStarts; ++start) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(gate[1]);
                char ignored;
                static_cast<void>(::read(gate[0], &ignored, 1));  // all go when the gate closes
                int outcome = 2;
                try {
                    InstanceLock own(lock, kSeparator + "erp" + kSeparator + "velmoraMonitorPublicacao");
                    outcome = claimLock(own).outcome == LockClaim::Outcome::Refused ? 1 : 0;
                } catch (...) {
                }
                ::_exit(outcome);
            }
            starts.push_back(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);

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

}  // namespace
}  // namespace velmora
