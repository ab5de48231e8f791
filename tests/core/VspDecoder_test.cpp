/*
 * Builds small VSP files in memory, decodes them and checks pixels, palette and reported picture
 * details. The files hold four bit planes for each column of 8 pixels, plane 0 giving the lowest
 * bit of the index, and finish one column before starting the next. VspFile supplies the header
 * and palette around a plane stream, and Row picks out the pixels to compare. One test spells out
 * a complete file byte by byte instead, which pins the layout without that helper.
 */
#include "decode/VspDecoder.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using test::Hex;

// A VSP file at the origin, bank 0, with the given box, palette bytes (48) and plane stream.
std::vector<std::uint8_t> VspFile(int cols, int rows, const std::vector<std::uint8_t>& stream,
                                  const std::vector<std::uint8_t>& palette = {}) {
    // 0x3A is 58: 10 bytes of header and 48 of palette, with the plane stream right after. What is
    // not set below stays 0.
    std::vector<std::uint8_t> file(0x3A, 0);
    // The width is stored in columns of 8 pixels. Only the low byte of each size is written, so
    // the helper serves sizes up to 255.
    file[4] = static_cast<std::uint8_t>(cols);
    file[6] = static_cast<std::uint8_t>(rows);
    for (std::size_t i = 0; i < palette.size() && i < 48; ++i)
        file[0x0A + i] = palette[i];
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

std::vector<std::uint8_t> Row(const Bitmap& b, int y) {
    // Takes width bytes from the start of the row, so any padding after them is left out.
    return {b.row(y), b.row(y) + b.width};
}

TEST(VspDecoder, WorkedExamples) {
    struct Case {
        const char* name;
        int cols, rows;
        const char* stream;
        std::vector<std::vector<std::uint8_t>> want_rows;
    };
    // In V-1, plane 0 is a run of two FF, and 07 makes the next byte, 05, a literal in plane 1,
    // followed by F0. 03 copies plane 0 into plane 2; 06 then makes 04 copy plane 1 inverted into
    // plane 3, as FA 0F. The top bits of row 0 are 1, 0, 1, 1, which is 1 + 4 + 8 = 13.
    const Case cases[] = {
        {"V-1 planes, escape, plane copy, inverted copy",
         1,
         2,
         "01 01 FF 07 05 F0 03 01 06 04 01",
         {{13, 13, 13, 13, 13, 7, 13, 7}, {7, 7, 7, 7, 13, 13, 13, 13}}},
        {"V-2 pair run and previous-column copy",
         2,
         4,
         "02 01 80 01  01 03 00  01 03 00  01 03 00  00 03  01 03 FF  01 03 00  01 03 00",
         {{1, 0, 0, 0, 0, 0, 0, 0, 3, 2, 2, 2, 2, 2, 2, 2},
          {0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 2, 2, 3},
          {1, 0, 0, 0, 0, 0, 0, 0, 3, 2, 2, 2, 2, 2, 2, 2},
          {0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 2, 2, 3}}},
        {"V-3 the first copy clears the mask",
         1,
         2,
         "07 00 7F 06 03 00 03 00 01 01 00 01 01 00",
         {{2, 2, 2, 2, 2, 2, 2, 2}, {0, 3, 3, 3, 3, 3, 3, 3}}},
        {"V-4 the mask survives a literal and a plane boundary",
         1,
         1,
         "01 00 0F 06 55 01 00 AA 04 00",
         {{12, 2, 12, 2, 13, 3, 13, 3}}},
        {"V-5 0x06 sets the mask, it does not toggle it",
         1,
         1,
         "07 00 06 06 03 00 01 00 00 01 00 00",
         {{2, 2, 2, 2, 2, 2, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        // Stops at a failed decode, since the rows read below exist only in a bitmap of the
        // expected size.
        ASSERT_EQ(DecodeVsp(VspFile(c.cols, c.rows, Hex(c.stream)), bitmap),
                  DecodeStatus::Complete);
        ASSERT_EQ(bitmap.width, c.cols * 8);
        ASSERT_EQ(bitmap.height, c.rows);
        ASSERT_EQ(bitmap.bits, 8);
        for (int y = 0; y < c.rows; ++y)
            EXPECT_EQ(Row(bitmap, y), c.want_rows[static_cast<std::size_t>(y)]) << "row " << y;
    }
}

TEST(VspDecoder, PaletteOrderAndScalingInACompleteFile) {
    auto file = Hex("00 00 00 00 01 00 01 00 00 00  0F 08 00  01 02 03");
    // 42 more bytes complete the 16 palette entries, of which the text above gives two. With the
    // 12 bytes of stream the file has 58 + 12 = 70.
    file.resize(file.size() + 42, 0);
    const auto stream = Hex("01 00 80 01 00 00 01 00 00 01 00 00");
    file.insert(file.end(), stream.begin(), stream.end());
    ASSERT_EQ(file.size(), 70u);
    Bitmap bitmap;
    PictureInfo info;
    ASSERT_EQ(DecodeVsp(file, bitmap, &info), DecodeStatus::Complete);
    // The three stored bytes land in the third, first and second field, each multiplied by 17: 0F
    // 08 00 becomes 136, 0, 255.
    EXPECT_EQ(bitmap.palette[0], (PaletteEntry{136, 0, 255}));
    EXPECT_EQ(bitmap.palette[1], (PaletteEntry{34, 51, 17}));
    EXPECT_EQ(bitmap.palette[2], (PaletteEntry{0, 0, 0}));
    // Entry 16 lies past the 16 stored colours and must still be black.
    EXPECT_EQ(bitmap.palette[16], (PaletteEntry{0, 0, 0}));
    EXPECT_EQ(Row(bitmap, 0), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.bank, 0);
}

TEST(VspDecoder, HighNibbleOfAPaletteByteIsMaskedAndBankIsReportedNotApplied) {
    auto file = VspFile(1, 1, Hex("01 00 FF 01 00 00 01 00 00 01 00 00"), Hex("F1 F2 F3"));
    file[9] = 3; // bank
    Bitmap bitmap;
    PictureInfo info;
    ASSERT_EQ(DecodeVsp(file, bitmap, &info), DecodeStatus::Complete);
    // F1 F2 F3 must give the same colour as 01 02 03, as only the low four bits count. It stays at
    // entry 0 although the bank is 3.
    EXPECT_EQ(bitmap.palette[0], (PaletteEntry{34, 51, 17}));
    EXPECT_EQ(info.bank, 3);
    // Plane 0 is FF and the other planes are 0, so each index is 1; the bank adds nothing to it.
    EXPECT_EQ(Row(bitmap, 0), (std::vector<std::uint8_t>(8, 1)));
}

} // namespace
} // namespace tessaly
