/*
 * Pins down when a ScopeGuard runs its callable and where an exception thrown by that callable
 * ends up. The callables write to locals that outlive the guard, so counts and messages can be
 * checked once the scope has been left.
 */
#include "base/ScopeGuard.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace tessaly {
namespace {

TEST(ScopeGuard, RunsOnEveryWayOutUnlessDismissed) {
    int runs = 0;
    {
        const ScopeGuard guard([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
    try {
        const ScopeGuard guard([&] { ++runs; });
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    // Unwinding destroyed the guard before the handler was entered, which took the count from 1 to
    // 2.
    EXPECT_EQ(runs, 2);
    {
        ScopeGuard guard([&] { ++runs; });
        guard.Dismiss();
    }
    EXPECT_EQ(runs, 2);
}

TEST(ScopeGuard, AThrowingCleanUpLeavesWithItsErrorUnlessAnotherIsLeaving) {
    struct Case {
        const char* name;
        bool body_throws;
        bool clean_up_throws;
        const char* want; // the error that leaves the scope, or "" for none
    };
    const Case cases[] = {
        {"normal end", false, false, ""},
        {"normal end, the clean-up fails", false, true, "clean-up"},
        {"the body fails", true, false, "body"},
        {"both fail: the body's error goes on", true, true, "body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        std::string left;
        try {
            // With both flags set the callable throws while "body" is already unwinding; letting
            // that second error out of the destructor would end the program through
            // std::terminate, so `left` must be "body".
            const ScopeGuard guard([&] {
                ++runs;
                if (c.clean_up_throws)
                    throw std::runtime_error("clean-up");
            });
            if (c.body_throws)
                throw std::runtime_error("body");
        } catch (const std::runtime_error& error) {
            left = error.what();
        }
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(left, c.want);
    }
}

TEST(ScopeGuard, AGuardMadeWhileAnExceptionLeavesPassesItsCleanUpErrorOn) {
    // A clean-up that runs inside a destructor during unwinding and guards a scope of its own:
    // that scope ends normally, so its guard's error reaches the destructor's own handler.
    struct Unwinding {
        std::string& seen;
        ~Unwinding() {
            try {
                const ScopeGuard guard([] { throw std::runtime_error("inner clean-up"); });
            } catch (const std::runtime_error& error) {
                seen = error.what();
            }
        }
    };
    std::string seen;
    try {
        // Its destructor runs while "outer" is in flight, so one exception is already uncaught
        // when the inner guard is made. A guard that merely asked whether an exception was in
        // flight would drop its own error here and leave `seen` empty.
        const Unwinding unwinding{seen};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(seen, "inner clean-up");
}

} // namespace
} // namespace tessaly
