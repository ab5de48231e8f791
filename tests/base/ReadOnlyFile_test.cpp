/*
 * Checks that ReadWholeFile hands back a file's bytes unchanged while its size is within the given
 * limit, and raises an error with the path and both sizes when the file is larger.
 */
#include "base/ReadOnlyFile.h"
#include "support/ErrorMessage.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ReadWholeFile, ReadsEveryByteUpToTheLimit) {
    test::TempDir temp;
    const Bytes data = {0, 1, 0xFF, 0x80, 'P', 'M', 0};
    test::WriteFileBytes(temp.path() / "seven", data);
    test::WriteFileBytes(temp.path() / "empty", {});
    // The limit is inclusive: seven bytes pass a limit of 7, and an empty file passes a limit of
    // 0.
    EXPECT_EQ(ReadWholeFile(temp.path() / "seven", 7), data);
    EXPECT_EQ(ReadWholeFile(temp.path() / "empty", 0), Bytes{});
}

TEST(ReadWholeFile, AFileAboveTheLimitIsRefusedUnread) {
    test::TempDir temp;
    const auto path = temp.path() / "eight";
    test::WriteFileBytes(path, Bytes(8, 1));
    EXPECT_EQ(test::ErrorMessageOf([&] { ReadWholeFile(path, 7); }),
              path.string() +
                  ": cannot read: the file is 8 bytes long, more than the 7 bytes allowed");
}

} // namespace
} // namespace tessaly
