/*
 * Checks that a file's identity belongs to the file itself and not to the path used to reach it.
 * One file is given a hard link, a symbolic link and a link to that link, and the identity found
 * through each is compared with that of the original.
 */
#include "base/FileIdentity.h"
#include "base/ReadOnlyFile.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Every name of one file gives one identity; other files, and names of nothing, do not.
TEST(FileIdentity, EveryNameOfAFileGivesItsIdentity) {
    TempDir dir;
    const auto file = dir.path() / "FILE";
    WriteFileBytes(file, {1});
    // Holds the same byte as FILE, so an identity drawn from contents would wrongly match.
    WriteFileBytes(dir.path() / "OTHER", {1});
    std::filesystem::create_hard_link(file, dir.path() / "HARD");
    std::filesystem::create_symlink(file, dir.path() / "SOFT");
    std::filesystem::create_symlink(dir.path() / "SOFT", dir.path() / "SOFT2");
    std::filesystem::create_symlink(dir.path() / "NOWHERE", dir.path() / "DANGLING");
    const std::optional<FileIdentity> identity = IdentityOf(file);
    ASSERT_TRUE(identity);
    // An identity taken from an open file must equal one taken from its path, or the two could not
    // be compared.
    EXPECT_EQ(ReadOnlyFile(file).identity(), *identity);
    struct Case {
        const char* name;
        bool same;
        bool found;
    };
    // Links are followed, so a dangling one has no identity, just like a missing name. Where found
    // is false, the value of same is not used.
    const Case cases[] = {
        {"FILE", true, true},      {"HARD", true, true},   {"SOFT", true, true},
        {"SOFT2", true, true},     {"OTHER", false, true}, {"DANGLING", false, false},
        {"MISSING", false, false},
    };
    for (const Case& c : cases) {
        const std::optional<FileIdentity> got = IdentityOf(dir.path() / c.name);
        EXPECT_EQ(got.has_value(), c.found) << c.name;
        if (got) {
            EXPECT_EQ(*got == *identity, c.same) << c.name;
        }
    }
}

} // namespace
} // namespace tessaly
