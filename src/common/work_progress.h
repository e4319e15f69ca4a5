#pragma once

#include <functional>

namespace velmora {

// Long loops deep in the program (a workbook's rows, a query's batches) say that they move, so that whoever watches
// the work (the monitor's watchdog) does not take a long but moving run for a stuck one. Nobody listens by default.
// The listener is set before the work starts and taken away after it ends.
void setWorkProgressListener(std::function<void()> listener);
void noteWorkProgress();

}  // namespace velmora
