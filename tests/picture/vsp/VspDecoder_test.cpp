/*
 * Checks the VSP decoder against streams worked out by hand, against a second, plain decoder on
 * random input, and through complete files with header and palette. The file tests put a 58-byte
 * header before a plane stream and read back a bitmap; the comparison tests hand bare plane
 * streams to both plane decoders and compare the pixels and the number of columns each one
 * reports. The random generators have fixed seeds, so a failing stream comes back on the next run.
 */
#include "picture/vsp/VspDecoder.h"
#include "picture/vsp/VspPlainDecoder.h"
#include "support/RandomStreams.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using test::Hex;

// A VSP file at the origin, bank 0, with the given box, palette bytes (48) and plane stream.
std::vector<std::uint8_t> VspFile(int cols, int rows, const std::vector<std::uint8_t>& stream,
                                  const std::vector<std::uint8_t>& palette = {}) {
    // The header is 0x3A = 58 bytes: ten bytes of fields, then the 48 palette bytes from 0x0A.
    // Only the low byte of each box field is written, so cols and rows must not exceed 255; cols
    // counts steps of 8 pixels.
    std::vector<std::uint8_t> file(0x3A, 0);
    file[4] = static_cast<std::uint8_t>(cols);
    file[6] = static_cast<std::uint8_t>(rows);
    // A short palette leaves the later entries zero; bytes past the 48th are dropped, as they
    // would land in the plane stream.
    for (std::size_t i = 0; i < palette.size() && i < 48; ++i)
        file[0x0A + i] = palette[i];
    file.insert(file.end(), stream.begin(), stream.end());
    return file;
}

// Takes one byte per pixel, so it suits 8-bit bitmaps only. The row ends at the width, which keeps
// any padding out of the comparison.
std::vector<std::uint8_t> Row(const Bitmap& b, int y) {
    return {b.row(y), b.row(y) + b.width};
}

// The worked examples hold both the fast and the plain decoder.
TEST(VspDecoder, WorkedExamples) {
    struct Case {
        const char* name;
        int cols, rows;
        const char* stream;
        std::vector<std::vector<std::uint8_t>> want_rows;
    };
    // V-1 traced: 01 01 FF fills plane 0 with two rows of FF (a count byte is one less than the
    // rows), 07 05 and F0 are the literals of plane 1, 03 01 copies plane 0 into plane 2, and 06
    // 04 01 copies plane 1 inverted, FA 0F, into plane 3. Pixel 0 of row 0 then has the bits 1, 0,
    // 1, 1 from plane 0 up, which is 1 + 4 + 8 = 13.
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
        ASSERT_EQ(DecodeVsp(VspFile(c.cols, c.rows, Hex(c.stream)), bitmap),
                  DecodeStatus::Complete);
        ASSERT_EQ(bitmap.width, c.cols * 8);
        ASSERT_EQ(bitmap.height, c.rows);
        ASSERT_EQ(bitmap.bits, 8);
        for (int y = 0; y < c.rows; ++y)
            EXPECT_EQ(Row(bitmap, y), c.want_rows[static_cast<std::size_t>(y)]) << "row " << y;
        const auto row_bytes = static_cast<std::ptrdiff_t>(c.cols) * 8;
        // The plain decoder writes into a packed buffer of cols * 8 bytes a row and returns the
        // number of columns it finished, so a full decode returns cols.
        std::vector<std::uint8_t> plain(static_cast<std::size_t>(row_bytes * c.rows), 0);
        EXPECT_EQ(DecodeVspPlanesPlainly(Hex(c.stream), c.cols, c.rows, plain),
                  static_cast<std::size_t>(c.cols));
        for (int y = 0; y < c.rows; ++y)
            EXPECT_EQ(std::vector<std::uint8_t>(plain.begin() + y * row_bytes,
                                                plain.begin() + (y + 1) * row_bytes),
                      c.want_rows[static_cast<std::size_t>(y)])
                << "plain decoder, row " << y;
    }
}

TEST(VspDecoder, PaletteOrderAndScalingInACompleteFile) {
    auto file = Hex("00 00 00 00 01 00 01 00 00 00  0F 08 00  01 02 03");
    // The hex above gives ten header bytes and two palette triples, 16 bytes; 42 zeros fill the
    // palette up to byte 58, and the 12 stream bytes make 70.
    file.resize(file.size() + 42, 0);
    const auto stream = Hex("01 00 80 01 00 00 01 00 00 01 00 00");
    file.insert(file.end(), stream.begin(), stream.end());
    ASSERT_EQ(file.size(), 70u);
    Bitmap bitmap;
    PictureInfo info;
    ASSERT_EQ(DecodeVsp(file, bitmap, &info), DecodeStatus::Complete);
    // A stored triple is reordered and scaled by 17: the second byte comes first, then the third,
    // then the first. 0F 08 00 gives 8 * 17 = 136, 0 and 15 * 17 = 255.
    EXPECT_EQ(bitmap.palette[0], (PaletteEntry{136, 0, 255}));
    EXPECT_EQ(bitmap.palette[1], (PaletteEntry{34, 51, 17}));
    EXPECT_EQ(bitmap.palette[2], (PaletteEntry{0, 0, 0}));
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
    // F1 F2 F3 must give the same entry as 01 02 03; only the low four bits count.
    EXPECT_EQ(bitmap.palette[0], (PaletteEntry{34, 51, 17}));
    EXPECT_EQ(info.bank, 3);
    // Plane 0 is FF and the others are zero, so each pixel is 1. Had bank 3 been added to the
    // indexes, they would be 3 * 16 + 1 = 49.
    EXPECT_EQ(Row(bitmap, 0), (std::vector<std::uint8_t>(8, 1)));
}

// The decoder takes whole chunks at a time while enough input remains and checks every byte
// near the end; both must give what the plain decoder gives, for whole streams, streams cut
// anywhere in their last bytes (where the two meet), damaged streams and noise.
TEST(VspDecoder, AgreesWithThePlainDecoderOnRandomStreams) {
    struct Size {
        int cols, rows, streams;
    };
    const Size sizes[] = {{1, 1, 40},   {1, 2, 40},   {2, 15, 30},  {3, 16, 30},  {2, 17, 30},
                          {1, 31, 20},  {5, 33, 20},  {8, 33, 10},  {9, 17, 20},  {16, 2, 20},
                          {1, 256, 10}, {2, 257, 10}, {80, 400, 3}, {80, 401, 2}, {3, 400, 10}};
    std::mt19937 random(2024);
    // Uses EXPECT and returns a bool because a fatal gtest assertion needs a void function; the
    // callers wrap it in ASSERT_TRUE to stop at the first stream that differs.
    const auto check = [](std::span<const std::uint8_t> stream, int cols, int rows) {
        const std::size_t size = static_cast<std::size_t>(cols) * 8 * rows;
        // Both buffers start as zeros, so the pixels a broken stream never reaches compare equal,
        // and a decoder that writes further than the other shows up.
        std::vector<std::uint8_t> want(size, 0), got(size, 0);
        const std::size_t want_cols = DecodeVspPlanesPlainly(stream, cols, rows, want);
        const std::size_t got_cols = DecodeVspPlanes(stream, cols, rows, got);
        EXPECT_EQ(got_cols, want_cols) << stream.size() << " bytes";
        // The vectors are compared inside EXPECT_TRUE so that a failure does not print them whole;
        // the largest holds 640 * 401 = 256640 bytes.
        EXPECT_TRUE(got == want) << stream.size() << " bytes";
        return !::testing::Test::HasFailure();
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.cols) + " x " + std::to_string(s.rows));
        for (int i = 0; i < s.streams; ++i) {
            const bool damage = i % 2 == 1;
            const auto stream = test::RandomVspStream(s.cols, s.rows, random, damage);
            ASSERT_TRUE(check(stream, s.cols, s.rows)) << "stream " << i;
            // Cut in each of its last bytes, and at a few places before them.
            for (std::size_t cut = stream.size() > 40 ? stream.size() - 40 : 0; cut < stream.size();
                 ++cut)
                ASSERT_TRUE(check(std::span(stream).first(cut), s.cols, s.rows));
            for (int j = 0; j < 5; ++j) {
                // The modulus is size + 1, so a cut may keep nothing or the whole stream.
                const std::size_t cut = random() % (stream.size() + 1);
                ASSERT_TRUE(check(std::span(stream).first(cut), s.cols, s.rows));
            }
            // Noise: mostly short runs past the column, or plain data ending early.
            std::vector<std::uint8_t> noise(stream.size());
            for (auto& b : noise)
                b = static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 8 : random());
            ASSERT_TRUE(check(noise, s.cols, s.rows));
        }
    }
}

// The complete streams above must really decode in full, or the comparison would only ever
// look at broken ones.
TEST(VspDecoder, RandomUndamagedStreamsDecodeInFull) {
    std::mt19937 random(99);
    // The smallest box, one with two columns and an odd height, and the full 640 x 400 screen.
    for (const auto& [cols, rows] : {std::pair{1, 1}, {2, 17}, {80, 400}}) {
        const auto stream = test::RandomVspStream(cols, rows, random, false);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(cols) * 8 * rows, 0);
        EXPECT_EQ(DecodeVspPlanes(stream, cols, rows, pixels), static_cast<std::size_t>(cols));
    }
}

} // namespace
} // namespace tessaly
