/*
 * Keeps one process-wide callback in a function-local static; noteWorkProgress calls it only when
 * one is set.
 */
#include "common/work_progress.h"

#include <utility>

namespace velmora {

namespace {
std::function<void()>& listener() {
    static std::function<void()> theListener;
    return theListener;
}
}  // namespace

void setWorkProgressListener(std::function<void()> listener) { velmora::listener() = std::move(listener); }

void noteWorkProgress() {
    if (const auto& heard = listener()) {
        heard();
    }
}

}  // namespace velmora
