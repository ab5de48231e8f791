#pragma once

#include "base/Error.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace tessaly::test {

// The message of the `Error` that `body` raises. When it raises none, the test fails and the
// message is empty, so a check on its text fails as well.
template <typename Body> std::string ErrorMessageOf(Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (const Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error was raised";
    return {};
}

} // namespace tessaly::test
