/*
 * Feeds hand-built legacy files to DecodeLegacyPms and checks the status, bitmap and picture info
 * that come back. LegacyFile makes one valid file; the second test overwrites its box and pixel
 * stream for each case, so the cases share one mask and palette. Sizes and positions are compared
 * only once the status has matched.
 */
#include "picture/pms/LegacyPmsDecoder.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <vector>

namespace tessaly {
namespace {

using test::Hex;
using Bytes = std::vector<std::uint8_t>;

// The complete 803-byte legacy file: 2 x 1 pixels, colours 3 and 255.
Bytes LegacyFile() {
    // Little-endian words: the box 0,0 to 1,0 with both ends included, then 1, then the mask
    // 0xFFFF.
    Bytes file = Hex("00 00 00 00 01 00 00 00 01 00 FF FF");
    file.resize(0x320, 0);
    // The palette starts at 0x20 with three bytes a colour: colour 3 sits at 0x20 + 9 = 0x29,
    // colour 255 at 0x20 + 765 = 0x31D.
    file[0x29] = 0x10;
    file[0x2A] = 0x20;
    file[0x2B] = 0x30;
    file[0x31D] = 0xFF;
    file[0x31E] = 0xFF;
    file[0x31F] = 0xFF;
    for (auto b : Hex("03 F8 FF"))
        file.push_back(b);
    return file;
}

TEST(LegacyPmsDecoder, CompleteFile) {
    const Bytes file = LegacyFile();
    ASSERT_EQ(file.size(), 803u);
    Bitmap bitmap;
    PictureInfo info;
    ASSERT_EQ(DecodeLegacyPms(file, bitmap, &info), DecodeStatus::Complete);
    EXPECT_EQ(bitmap.bits, 8);
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 1);
    EXPECT_EQ(bitmap.pixels, Hex("03 FF"));
    EXPECT_EQ(bitmap.palette[3], (PaletteEntry{0x10, 0x20, 0x30}));
    EXPECT_EQ(bitmap.palette[255], (PaletteEntry{255, 255, 255}));
    EXPECT_EQ(bitmap.palette[0], (PaletteEntry{0, 0, 0}));
    EXPECT_EQ(info.mask, 0xFFFF);
    EXPECT_EQ(info.format, PictureFormat::LegacyPms);
}

TEST(LegacyPmsDecoder, InclusiveBoxPositionAndDamage) {
    struct Case {
        const char* name;
        Bytes head; // the first 8 bytes
        Bytes stream;
        DecodeStatus want;
        int want_x, want_y, want_w, want_h;
    };
    // A short stream still reports the full 4 x 1 size as Damaged; a reversed box, or one reaching
    // column 640, is Refused.
    const Case cases[] = {
        {"box 5,3 to 6,3 gives 2 x 1 at (5, 3)", Hex("05 00 03 00 06 00 03 00"), Hex("01 02"),
         DecodeStatus::Complete, 5, 3, 2, 1},
        {"one-pixel box", Hex("00 00 00 00 00 00 00 00"), Hex("07"), DecodeStatus::Complete, 0, 0,
         1, 1},
        {"stream ends early", Hex("00 00 00 00 03 00 00 00"), Hex("01 02"), DecodeStatus::Damaged,
         0, 0, 4, 1},
        {"box end before start", Hex("06 00 00 00 05 00 00 00"), Hex("01"), DecodeStatus::Refused,
         0, 0, 0, 0},
        {"x1 of 640", Hex("00 00 00 00 80 02 00 00"), Hex("01"), DecodeStatus::Refused, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = LegacyFile();
        std::copy(c.head.begin(), c.head.end(), file.begin());
        // Cuts off the template's three stream bytes, so the case's own stream starts at 0x320.
        file.resize(0x320);
        file.insert(file.end(), c.stream.begin(), c.stream.end());
        Bitmap bitmap;
        PictureInfo info;
        ASSERT_EQ(DecodeLegacyPms(file, bitmap, &info), c.want);
        if (c.want == DecodeStatus::Refused)
            continue;
        EXPECT_EQ(info.x, c.want_x);
        EXPECT_EQ(info.y, c.want_y);
        EXPECT_EQ(bitmap.width, c.want_w);
        EXPECT_EQ(bitmap.height, c.want_h);
    }
}

} // namespace
} // namespace tessaly
