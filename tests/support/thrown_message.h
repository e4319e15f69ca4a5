#pragma once

#include <exception>
#include <functional>
#include <string>

namespace velmora::test {

// The message of what `action` threw; empty when it threw nothing.
inline std::string thrownMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

}  // namespace velmora::test
