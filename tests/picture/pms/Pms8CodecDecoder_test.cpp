#include "picture/pms/Pms8Codec.h"
#include "picture/pms/Pms8PlainDecoder.h"
#include "support/RandomStreams.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using test::Hex;

// The worked examples hold both the fast and the plain decoder.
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
    for (int x = 516; x < 600; ++x) {
        wide_runs.push_back(0x33);
        wide_runs_want[static_cast<std::size_t>(x)] = 0x33;
    }
    // Row 1: FF with n=255 copies 258 pixels of row 0, then FD fills the rest (342 = 4 + 255 + 83).
    for (auto b : Hex("FF FF FD FF 44 FD 4F 44"))
        wide_runs.push_back(b);
    for (int x = 0; x < 600; ++x)
        wide_runs_want[600 + static_cast<std::size_t>(x)] =
            x < 258 ? wide_runs_want[static_cast<std::size_t>(x)] : 0x44;
    // Row 2: FE with n=255 copies 258 pixels of row 0, then FD fills the rest.
    for (auto b : Hex("FE FF FD FF 55 FD 4F 55"))
        wide_runs.push_back(b);
    for (int x = 0; x < 600; ++x)
        wide_runs_want[1200 + static_cast<std::size_t>(x)] =
            x < 258 ? wide_runs_want[static_cast<std::size_t>(x)] : 0x55;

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
        const Pms8PlainPicture plain = DecodePms8Plainly(c.stream, c.width, c.height);
        EXPECT_EQ(plain.reached, c.want.size());
        EXPECT_EQ(plain.pixels, c.want);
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
        const Pms8PlainPicture plain = DecodePms8Plainly(c.stream, c.width, c.height);
        EXPECT_EQ(plain.reached, c.want_reached);
        EXPECT_EQ(plain.pixels, c.want);
    }
}

TEST(Pms8Coding, OutputTooSmallForThePictureIsNotWritten) {
    std::vector<std::uint8_t> out(5, 0);
    EXPECT_EQ(DecodePms8Coding(Hex("01 02 03 04 05 06"), 3, 2, out), 0u);
    EXPECT_EQ(out, std::vector<std::uint8_t>(5, 0));
}

// Decodes `stream` two ways and compares both with the plain decoder: into top-down rows
// filled with a marker beforehand (so every pixel must be written, 0 from the stop on), and
// into bottom-up rows padded as in a BMP file, whose padding must keep its marker.
void ExpectSameAsPlainDecoder(const std::vector<std::uint8_t>& stream, int width, int height,
                              const std::string& what) {
    SCOPED_TRACE(what + ", " + std::to_string(width) + " x " + std::to_string(height) + ", " +
                 std::to_string(stream.size()) + " bytes");
    constexpr std::uint8_t kMarker = 0xA5;
    const Pms8PlainPicture want = DecodePms8Plainly(stream, width, height);
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);

    std::vector<std::uint8_t> top_down(w * h, kMarker);
    EXPECT_EQ(DecodePms8Coding(stream, width, height, top_down), want.reached);
    EXPECT_EQ(top_down, want.pixels);

    const std::size_t row_size = (w + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bottom_up(row_size * h + 3, kMarker);
    std::uint8_t* last = bottom_up.data() + row_size * (h - 1);
    EXPECT_EQ(DecodePms8Rows(ByteReader(stream), last, -static_cast<std::ptrdiff_t>(row_size),
                             width, height),
              want.reached);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = last - row_size * y;
        ASSERT_EQ(std::vector<std::uint8_t>(row, row + w),
                  std::vector<std::uint8_t>(
                      want.pixels.begin() + static_cast<std::ptrdiff_t>(y * w),
                      want.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * w)))
            << "bottom-up row " << y;
        for (std::size_t i = w; i < row_size; ++i)
            ASSERT_EQ(row[i], kMarker) << "padding of row " << y;
    }
    EXPECT_EQ(bottom_up.back(), kMarker);
}

// Widths around the 16-byte blocks the decoder moves, and some wide ones.
constexpr int kWidths[] = {1, 2, 3, 7, 15, 16, 17, 18, 31, 32, 33, 47, 64, 100, 259, 640};

TEST(Pms8Coding, AgreesWithThePlainDecoderOnRandomPictures) {
    // Valid streams, and the same streams cut short, with one byte changed, or followed by
    // bytes of padding: a changed byte sends runs past their row or breaks the data's end.
    std::mt19937 random(4242);
    for (const int width : kWidths) {
        for (int round = 0; round < 24; ++round) {
            const int height = 1 + static_cast<int>(random() % 5);
            const auto stream = test::RandomPms8Stream(width, height, random);
            ExpectSameAsPlainDecoder(stream, width, height, "intact");
            auto cut = stream;
            cut.resize(random() % (stream.size() + 1));
            ExpectSameAsPlainDecoder(cut, width, height, "cut short");
            auto changed = stream;
            changed[random() % changed.size()] = static_cast<std::uint8_t>(random());
            ExpectSameAsPlainDecoder(changed, width, height, "one byte changed");
            auto padded = stream;
            padded.insert(padded.end(), 40, 0xFF);
            ExpectSameAsPlainDecoder(padded, width, height, "padded");
        }
    }
}

TEST(Pms8Coding, AgreesWithThePlainDecoderWhereverTheDataEnds) {
    // The data ends at each of the last 48 bytes of a picture's stream: inside a literal run,
    // a command, or just after the last step, at every place in the decoder's blocks.
    std::mt19937 random(99);
    for (const int width : kWidths) {
        for (int round = 0; round < 12; ++round) {
            const int height = 1 + round % 3;
            const auto stream = test::RandomPms8Stream(width, height, random);
            const std::size_t first = stream.size() > 48 ? stream.size() - 48 : 0;
            for (std::size_t size = first; size <= stream.size(); ++size) {
                const std::vector<std::uint8_t> cut(
                    stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(size));
                ExpectSameAsPlainDecoder(cut, width, height, "cut at " + std::to_string(size));
            }
        }
    }
}

TEST(Pms8Coding, AgreesWithThePlainDecoderOnLongLiteralRuns) {
    // Rows of literals longer than the stretch of data the decoder looks ahead in, some with
    // a command byte every so often, some cut short or sent past the row's end.
    std::mt19937 random(2718);
    const int width = 5000;
    for (const std::size_t gap : {std::size_t{0}, std::size_t{63}, std::size_t{64},
                                  std::size_t{700}, std::size_t{2047}, std::size_t{4093}}) {
        std::vector<std::uint8_t> stream;
        for (int y = 0; y < 3; ++y) {
            std::size_t x = 0;
            while (x < width) {
                if (gap != 0 && x % (gap + 1) == gap && width - x >= 3) {
                    stream.insert(stream.end(), {0xFF, 0x00});
                    x += 3;
                } else {
                    stream.push_back(static_cast<std::uint8_t>(random() % 0xF8));
                    x += 1;
                }
            }
        }
        const std::string name = "a copy after every " + std::to_string(gap) + " literals";
        ExpectSameAsPlainDecoder(stream, width, 3, name);
        auto cut = stream;
        cut.resize(random() % stream.size());
        ExpectSameAsPlainDecoder(cut, width, 3, name + ", cut short");
        auto changed = stream;
        changed[random() % changed.size()] = 0xFD;
        ExpectSameAsPlainDecoder(changed, width, 3, name + ", a byte changed to a run");
    }
}

TEST(Pms8Coding, AgreesWithThePlainDecoderOnArbitraryBytes) {
    // Bytes of every value with many command bytes among them, on random sizes.
    std::mt19937 random(31337);
    for (int round = 0; round < 400; ++round) {
        const int width = kWidths[random() % std::size(kWidths)];
        const int height = 1 + static_cast<int>(random() % 8);
        std::vector<std::uint8_t> stream(random() % 1200);
        for (auto& b : stream)
            b = static_cast<std::uint8_t>(random() % 4 == 0 ? 0xF8 + random() % 8 : random() % 8);
        ExpectSameAsPlainDecoder(stream, width, height, "round " + std::to_string(round));
    }
}

} // namespace
} // namespace tessaly
