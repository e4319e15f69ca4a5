#pragma once

#include <string>

namespace velmora::platform {

// Why a file that was not found may be out of this process's reach, with what to do about it, where the system can
// tell: on Windows a path through a drive letter that does not exist for this account or is a mapped network drive
// (a service sees neither the drives its users mapped nor any mapped at all after a restart), or a share this
// account cannot open (a service under LocalSystem reaches the network as the computer's account). Empty when
// there is nothing to add, and always on Linux.
std::string unreachablePathAdvice(const std::string& path);

// For a file that can be reached: a warning when the path leads through a mapped network drive, which a program
// without a logged-on user may lose (after a restart); empty otherwise, and always on Linux.
std::string mappedDriveWarning(const std::string& path);

}  // namespace velmora::platform
