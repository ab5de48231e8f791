/*
 * Feeds byte streams to the 8-bit PMS decoder and checks the pixels it writes and the count it
 * returns. The first test covers valid streams, including one built in code to reach the largest
 * count bytes on a picture 600 pixels wide. The second covers damaged streams, where the count
 * tells how far decoding came, and the last an output buffer smaller than the picture. Each case
 * starts from a zeroed buffer, so untouched pixels stay visible as 0.
 */
#include "decode/Pms8Coding.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <vector>

namespace tessaly {
namespace {

using test::Hex;

TEST(Pms8Coding, WorkedExamplesAndLongCounts) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::uint8_t> stream;
        std::vector<std::uint8_t> want;
    };
    std::vector<std::uint8_t> wide_runs_want(600 * 3, 0);
    // Row 0: FC with n=255 gives 258 pairs (516 pixels), then 84 literals.
    std::vector<std::uint8_t> wide_runs = Hex("FC FF 01 02");
    for (int x = 0; x < 516; ++x)
        wide_runs_want[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x % 2 ? 2 : 1);
    // Bytes below F8 stand for themselves, so each 0x33 pushed here is one pixel.
    for (int x = 516; x < 600; ++x) {
        wide_runs.push_back(0x33);
        wide_runs_want[static_cast<std::size_t>(x)] = 0x33;
    }
    // Row 1: FF with n=255 copies 258 pixels of row 0, then FD fills the rest (342 = 4 + 255 + 83).
    for (auto b : Hex("FF FF FD FF 44 FD 4F 44"))
        wide_runs.push_back(b);
    // FD gives n + 4 pixels, so one run ends at 259 and the rest needs a second: 0x4F is 79, which
    // gives 83. The three steps, 258 + 259 + 83, fill the row exactly, as no step may cross into
    // the next row.
    for (int x = 0; x < 600; ++x)
        wide_runs_want[600 + static_cast<std::size_t>(x)] =
            x < 258 ? wide_runs_want[static_cast<std::size_t>(x)] : 0x44;
    // Row 2: FE with n=255 copies 258 pixels of row 0, then FD fills the rest.
    for (auto b : Hex("FE FF FD FF 55 FD 4F 55"))
        wide_runs.push_back(b);
    for (int x = 0; x < 600; ++x)
        wide_runs_want[1200 + static_cast<std::size_t>(x)] =
            x < 258 ? wide_runs_want[static_cast<std::size_t>(x)] : 0x55;

    // With a count byte of 00, FC gives 3 pairs, FD 4 pixels, and FE and FF 3 pixels each. P8-3
    // tells the two copies apart: on row 2, FE must fetch 01 02 03 from row 0 and not 04 05 06
    // from row 1, and FF on row 3 then repeats row 2.
    const Case cases[] = {
        {"P8-1 literal, escapes, run", 6, 1, Hex("05 F8 F9 FD 00 22"), Hex("05 F9 22 22 22 22")},
        {"P8-2 pair run", 6, 1, Hex("FC 00 01 02"), Hex("01 02 01 02 01 02")},
        {"P8-3 copies from one and two rows up", 3, 4, Hex("01 02 03 04 05 06 FE 00 FF 00"),
         Hex("01 02 03 04 05 06 01 02 03 01 02 03")},
        {"P8-4 all of F8 to FB are escapes", 3, 1, Hex("FA 07 FB FB F9 00"), Hex("07 FB 00")},
        {"P8-5 the longest single-value run", 259, 1, Hex("FD FF 11"),
         std::vector<std::uint8_t>(259, 0x11)},
        {"counts of 255 on a wide picture", 600, 3, wide_runs, wide_runs_want},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> out(c.want.size(), 0);
        EXPECT_EQ(DecodePms8Coding(c.stream, c.width, c.height, out), c.want.size());
        EXPECT_EQ(out, c.want);
    }
}

TEST(Pms8Coding, DamagedDataStopsAtTheFaultyStep) {
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::uint8_t> stream;
        std::size_t want_reached;
        std::vector<std::uint8_t> want;
    };
    // A step is done whole or not at all: the count stops at the last complete step and the pixels
    // after it stay 0. Runs do not wrap, so FD 00 at x = 1 in a row of 4 is refused, although the
    // next row has room. Copies from above the picture are valid, and their zeros count as
    // reached.
    const Case cases[] = {
        {"ends before the last pixel", 3, 1, Hex("01 02"), 2, Hex("01 02 00")},
        {"ends inside an escape", 3, 1, Hex("01 F8"), 1, Hex("01 00 00")},
        {"ends inside a run", 6, 1, Hex("01 FD 00"), 1, Hex("01 00 00 00 00 00")},
        {"run past the row end", 4, 2, Hex("01 FD 00 09 07 07 07 07"), 1,
         Hex("01 00 00 00 00 00 00 00")},
        {"pair run with one pixel too many", 6, 1, Hex("01 FC 00 05 06"), 1,
         Hex("01 00 00 00 00 00")},
        {"copy past the row end", 3, 2, Hex("01 02 03 09 FF 00"), 4, Hex("01 02 03 09 00 00")},
        {"copy from above row 0 gives zeros", 4, 1, Hex("FF 00 09"), 4, Hex("00 00 00 09")},
        {"copy from two rows up on row 1 gives zeros", 3, 2, Hex("01 02 03 FE 00"), 6,
         Hex("01 02 03 00 00 00")},
        {"trailing padding is ignored", 2, 1, Hex("01 02 00 00 00 00"), 2, Hex("01 02")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> out(c.want.size(), 0);
        EXPECT_EQ(DecodePms8Coding(c.stream, c.width, c.height, out), c.want_reached);
        EXPECT_EQ(out, c.want);
    }
}

// The buffer is one byte short for 3 x 2 pixels. The size is judged before decoding, so not even
// the five pixels that would fit are written.
TEST(Pms8Coding, OutputTooSmallForThePictureIsNotWritten) {
    std::vector<std::uint8_t> out(5, 0);
    EXPECT_EQ(DecodePms8Coding(Hex("01 02 03 04 05 06"), 3, 2, out), 0u);
    EXPECT_EQ(out, std::vector<std::uint8_t>(5, 0));
}

} // namespace
} // namespace tessaly
