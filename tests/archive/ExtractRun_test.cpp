#include "archive/ExtractRun.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// The run knows each file it wrote by every name the file has, and no other file.
TEST(ExtractRun, TellsWhichEntryWroteAFile) {
    TempDir dir;
    const auto path = [&](const char* name) { return dir.path() / name; };
    for (const char* name : {"ONE", "TWO", "OTHER"})
        WriteFileBytes(path(name), {1});
    std::filesystem::create_hard_link(path("ONE"), path("ONE-LINK"));
    ExtractRun run;
    run.Wrote(3, path("ONE"));
    run.Wrote(7, path("GONE")); // removed before anyone asked
    struct Case {
        const char* name;
        std::int32_t want;
    };
    const Case first[] = {{"ONE", 3}, {"ONE-LINK", 3}, {"TWO", 0}, {"OTHER", 0}};
    for (const Case& c : first)
        EXPECT_EQ(run.WrittenBy(*IdentityOf(path(c.name))), c.want) << c.name;
    // Files written later are known from then on.
    run.Wrote(4, path("TWO"));
    const Case then[] = {{"ONE", 3}, {"TWO", 4}, {"OTHER", 0}};
    for (const Case& c : then)
        EXPECT_EQ(run.WrittenBy(*IdentityOf(path(c.name))), c.want) << c.name;
    EXPECT_EQ(ExtractRun().WrittenBy(*IdentityOf(path("ONE"))), 0);
}

} // namespace
} // namespace tessaly
