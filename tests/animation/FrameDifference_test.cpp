/*
 * Checks that ChangedRect compares two equally sized frames and returns the smallest x, y, width
 * and height enclosing every differing pixel. Each case copies a patterned frame, alters a few
 * pixels and compares the result. Identical frames yield a 1 x 1 rectangle at the origin, not an
 * empty one.
 */
#include "animation/FrameDifference.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

TEST(ChangedRect, HoldsEveryChangedPixelAndNoMore) {
    struct Change {
        int x, y;
    };
    struct Case {
        std::string name;
        int pixel_size;
        std::vector<Change> changes;
        FrameRect want;
    };
    const Case cases[] = {
        {"nothing changed", 1, {}, {0, 0, 1, 1}},
        {"one pixel", 1, {{4, 3}}, {4, 3, 1, 1}},
        {"the corners", 1, {{0, 0}, {9, 6}}, {0, 0, 10, 7}},
        {"two pixels far apart", 3, {{7, 1}, {2, 5}}, {2, 1, 6, 5}},
        {"the last byte of a pixel", 4, {{5, 6}}, {5, 6, 1, 1}},
        {"a row", 2, {{0, 2}, {9, 2}}, {0, 2, 10, 1}},
    };
    constexpr int kWidth = 10, kHeight = 7;
    for (const Case& c : cases) {
        const std::size_t size = static_cast<std::size_t>(kWidth * kHeight * c.pixel_size);
        std::vector<std::uint8_t> before(size);
        for (std::size_t i = 0; i < size; ++i)
            before[i] = static_cast<std::uint8_t>(i * 7);
        std::vector<std::uint8_t> after = before;
        // Only the pixel's last byte changes, so comparing first bytes alone would miss it: (5, 6)
        // at four bytes alters byte 66 * 4 - 1 = 263.
        for (const Change& change : c.changes)
            ++after[static_cast<std::size_t>((change.y * kWidth + change.x + 1) * c.pixel_size -
                                             1)];
        EXPECT_EQ(ChangedRect(before.data(), after.data(), kWidth, kHeight, c.pixel_size), c.want)
            << c.name;
    }
}

} // namespace
} // namespace tessaly
