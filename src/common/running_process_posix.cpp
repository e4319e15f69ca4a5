#include "common/running_process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

namespace velmora::platform {

namespace {

// What /proc/<pid>/stat says of a process: its command name (the program file's name, cut to 15 bytes), its state
// and when it began, in clock ticks after the boot.
struct ProcessStat {
    std::string name;
    char state = '?';
    unsigned long long startTicks = 0;
};

std::optional<ProcessStat> readStat(const std::string& process) {
    std::ifstream in("/proc/" + process + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    // The name is between the first "(" and the last ")": it may hold blanks and parentheses itself.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    ProcessStat stat;
    stat.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    rest >> stat.state;
    // After the state come 18 fields up to the start time, the 22nd field of the line.
    std::string skipped;
    for (int field = 4; field < 22 && rest >> skipped; ++field) {
    }
    if (!(rest >> stat.startTicks)) {
        return std::nullopt;
    }
    return stat;
}

std::optional<std::chrono::system_clock::time_point> bootTime() {
    std::ifstream in("/proc/stat");
    std::string key;
    long long seconds = 0;
    while (in >> key) {
        if (key == "btime" && in >> seconds) {
            return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
        }
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

}  // namespace

bool stillRunsThisProgram(long number, std::chrono::system_clock::time_point begunBy) {
    if (number <= 0) {
        return true;  // not a process number: nothing is known of it
    }
    if (::kill(static_cast<pid_t>(number), 0) != 0 && errno == ESRCH) {
        return false;
    }
    const auto stat = readStat(std::to_string(number));
    if (!stat) {
        return ::kill(static_cast<pid_t>(number), 0) == 0 || errno != ESRCH;  // it may have ended meanwhile
    }
    if (stat->state == 'Z' || stat->state == 'X') {
        return false;  // ended; only its exit status waits for its parent
    }
    const auto self = readStat("self");
    if (self && self->name != stat->name) {
        return false;
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const auto booted = bootTime();
    if (ticksPerSecond <= 0 || !booted) {
        return true;
    }
    const auto begun = *booted + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                     std::chrono::duration<double>(static_cast<double>(stat->startTicks) /
                                                                   static_cast<double>(ticksPerSecond)));
    return begun <= begunBy + kProcessStartSlack;
}

}  // namespace velmora::platform
