#pragma once

#include <chrono>
#include <functional>

namespace velmora {

// Runs `call` on a thread of its own and waits for it at most `limit`: for the last steps of an end that must not
// hang on a share or a server that froze. True when it finished in time; a call that did not is left behind, to end
// with the process. Exceptions of the call are swallowed: an end goes on whatever one of its steps did.
bool finishesWithin(std::chrono::milliseconds limit, std::function<void()> call);

}  // namespace velmora
