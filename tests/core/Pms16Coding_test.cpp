/*
 * Feeds short hand-written byte streams to the 16-bit PMS decoder and compares both its results:
 * the words it writes and the number of pixels it reports as reached. One table holds complete
 * streams, where the count equals the picture's size, and the other holds damaged ones, where
 * decoding stops early. The last test checks the separate step that turns a 16-bit word into 8-bit
 * channels.
 */
#include "decode/Pms16Coding.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <vector>

namespace tessaly {
namespace {

using test::Hex;
using Words = std::vector<std::uint16_t>;

TEST(Pms16Coding, WorkedExamples) {
    struct Case {
        const char* name;
        int width, height;
        const char* stream;
        Words want;
    };
    // Count bytes hold the length less a minimum: with 00, FC gives 2 pairs, FD 3 pixels, and FE
    // and FF 2 pixels each. F9 gives n + 1 pixels sharing one byte of high bits. In Q-3, E7
    // supplies the bits 111, 00 and 111; C3 adds 11, 0000 and 11, making red 31, green 0, blue 31,
    // or F81F.
    const Case cases[] = {
        {"Q-1 the command byte is the low byte", 1, 1, "34 12", {0x1234}},
        {"Q-2 escape for low bytes from F8",
         4,
         1,
         "F8 F8 FF  F8 FF FF  1F 00  E0 07",
         {0xFFF8, 0xFFFF, 0x001F, 0x07E0}},
        {"Q-3 the F9 bit split", 2, 1, "F9 01 E7 C3 00", {0xF81F, 0xE01C}},
        {"Q-4 FA above-right, FB above-left",
         3,
         2,
         "01 00 02 00 03 00  FA FB FB",
         {0x0001, 0x0002, 0x0003, 0x0002, 0x0001, 0x0002}},
        {"Q-5 pair run and single run",
         7,
         1,
         "FC 00 11 11 22 22  FD 00 33 33",
         {0x1111, 0x2222, 0x1111, 0x2222, 0x3333, 0x3333, 0x3333}},
        {"Q-6 copies from two rows and one row up",
         2,
         4,
         "01 00 02 00  03 00 04 00  FE 00  FF 00",
         {1, 2, 3, 4, 1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Words out(c.want.size(), 0);
        EXPECT_EQ(DecodePms16Coding(Hex(c.stream), c.width, c.height, out), c.want.size());
        EXPECT_EQ(out, c.want);
    }
}

TEST(Pms16Coding, DamagedDataAndReferencesOutsideThePicture) {
    struct Case {
        const char* name;
        int width, height;
        const char* stream;
        std::size_t want_reached;
        Words want;
    };
    // A reference outside the picture is no error: it reads as 0 and decoding goes on. A run or
    // copy that would cross the row end is refused before it writes anything, but an F9 run cut
    // short by the end of the data keeps the pixels it finished, here one.
    const Case cases[] = {
        {"FB at x = 0 gives 0", 2, 2, "01 00 02 00  FB 05 00", 4, {1, 2, 0, 5}},
        {"FA at the last column gives 0", 2, 2, "01 00 02 00  05 00 FA", 4, {1, 2, 5, 0}},
        {"FA and FB on row 0 give 0", 2, 1, "FA FB", 2, {0, 0}},
        {"FF on row 0 copies zeros", 3, 1, "FF 00 07 00", 3, {0, 0, 7}},
        {"ends inside a pixel", 2, 1, "01 00 02", 1, {1, 0}},
        {"ends inside an F9 run", 3, 1, "F9 02 E7 C3", 1, {0xF81F, 0, 0}},
        {"F9 run past the row end", 2, 1, "F9 02 E7 C3 00 00", 0, {0, 0}},
        {"pair run past the row end", 3, 1, "FC 00 01 00 02 00", 0, {0, 0, 0}},
        {"single run past the row end", 3, 1, "01 00 FD 00 09 00", 1, {1, 0, 0}},
        {"row copy past the row end", 2, 2, "01 00 02 00  03 00 FF 00", 3, {1, 2, 3, 0}},
        {"trailing padding is ignored", 1, 1, "34 12 00 00 00", 1, {0x1234}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with zeros first, so pixels the decoder never reached compare as 0.
        Words out(c.want.size(), 0);
        EXPECT_EQ(DecodePms16Coding(Hex(c.stream), c.width, c.height, out), c.want_reached);
        EXPECT_EQ(out, c.want);
    }
}

TEST(Pms16Coding, Rgb565WidensByBitReplication) {
    struct Case {
        std::uint16_t word;
        int r, g, b;
    };
    // The top bits are repeated below to fill 8 bits, so full scale gives 255. 0x1234 splits into
    // 2, 17 and 20, which become 16, 69 (68 + 1) and 165 (160 + 5).
    const Case cases[] = {
        {0xFFFF, 255, 255, 255}, {0x1800, 24, 0, 0},      {0x01E0, 0, 60, 0},
        {0xE800, 239, 0, 0},     {0x8410, 132, 130, 132}, {0x1234, 16, 69, 165},
        {0xFFF8, 255, 255, 198}, {0x0000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const Rgb888 got = Rgb565ToRgb888(c.word);
        EXPECT_EQ(got.r, c.r);
        EXPECT_EQ(got.g, c.g);
        EXPECT_EQ(got.b, c.b);
    }
}

} // namespace
} // namespace tessaly
