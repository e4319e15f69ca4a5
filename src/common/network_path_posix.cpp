#include "common/network_path.h"

namespace velmora::platform {

// A mount is the same for every process of the machine: there is nothing a user mapped that a service cannot see.
std::string unreachablePathAdvice(const std::string&) { return {}; }

std::string mappedDriveWarning(const std::string&) { return {}; }

}  // namespace velmora::platform
