#pragma once

#include <chrono>

namespace velmora::platform {

// Start times as the system keeps them may be off by a second or so (Linux counts from a boot time in whole
// seconds): a process counts as begun after a moment only when it began this much later.
inline constexpr std::chrono::minutes kProcessStartSlack{1};

// Whether the process with this number on this computer is still a run of this same program that had begun by
// `begunBy`. False when no such process runs any more (also one that ended but whose remains its parent has not
// collected), when its number now belongs to another program, or to a run begun later; true when the process is
// there but cannot be looked at closely.
bool stillRunsThisProgram(long number, std::chrono::system_clock::time_point begunBy);

}  // namespace velmora::platform
