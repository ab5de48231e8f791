/*
 * Decodes 8-bit PMS files, built in memory or taken from fixtures, to a top-down Bitmap through
 * PmsToBitmap and to a bottom-up BMP stream through PmsToBmpStream. Hand-written streams pin down
 * the commands, then what remains of a picture when its data is damaged, then which files are
 * refused with the outputs left as they were. Later tests compare the two outputs with each other,
 * with the pixels given to an encoder and with reference images. Damage in the pixel data still
 * counts as success, with the undecoded pixels at zero, whereas a refused file makes both
 * functions return false.
 */
#include "picture/dib/BmpWriter.h"
#include "picture/pms/Pms8ToBmp.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/PmsBuilder.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace tessaly {
namespace {

using test::Hex;
using test::MakePms8;

std::vector<std::uint8_t> Repeat(const std::vector<std::uint8_t>& part, int times) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// 0, 1, 2, ... of the given length, kept below the command bytes.
std::vector<std::uint8_t> Counting(int length, int start = 0) {
    // After 0xF7 the values start again at 0, so Counting(258) ends in 0 to 9. A start of 7 gives
    // a row that differs from Counting(258) in every column, so a copy taken from the wrong one of
    // the two rows shows up.
    std::vector<std::uint8_t> out;
    for (int i = 0; i < length; ++i)
        out.push_back(static_cast<std::uint8_t>((start + i) % 0xF8));
    return out;
}

std::vector<std::uint8_t> DecodeStream(int width, int height,
                                       const std::vector<std::uint8_t>& stream) {
    // EXPECT is used because googletest allows ASSERT only in functions that return void. After a
    // failure the pixels are still returned, and the caller's comparison then reports the case by
    // name.
    Bitmap bitmap;
    EXPECT_TRUE(PmsToBitmap(MakePms8(width, height, stream), bitmap));
    EXPECT_EQ(bitmap.width, width);
    EXPECT_EQ(bitmap.height, height);
    EXPECT_EQ(bitmap.bits, 8);
    return bitmap.pixels;
}

// Serves both the sound and the damaged streams, since DecodeStream expects PmsToBitmap to return
// true for either kind.
struct StreamCase {
    std::string name;
    int width;
    int height;
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> want; // top-down pixels
};

TEST(PMStoBMP, CommandsDecodeToTheirPixels) {
    // Lengths come from the count byte n: 0xFD writes n + 4 pixels, 0xFC writes n + 3 pairs, and
    // 0xFE and 0xFF copy n + 3 pixels. In the case about columns, 09 fills column 0 of the second
    // row, FF 00 then takes columns 1 to 3 from above (02 03 04), and 0A ends the row.
    const StreamCase cases[] = {
        {"0xFF n=1 copies four pixels from the row above", 4, 2, Hex("01 02 03 04 FF 01"),
         Hex("01 02 03 04 01 02 03 04")},
        {"0xF8 and 0xF9 both escape the next byte", 2, 1, Hex("F8 FF F9 F8 F8"), Hex("FF F8")},
        {"0xFC n=0 writes its pair three times", 6, 1, Hex("FC 00 0A 0B"),
         Hex("0A 0B 0A 0B 0A 0B")},
        {"0xFD n=0 writes its value four times", 4, 1, Hex("FD 00 07"), Hex("07 07 07 07")},
        {"P8-1 literal, escape, run", 6, 1, Hex("05 F8 F9 FD 00 22"), Hex("05 F9 22 22 22 22")},
        {"P8-2 pair run", 6, 1, Hex("FC 00 01 02"), Hex("01 02 01 02 01 02")},
        {"P8-3 0xFE copies two rows up, 0xFF one row up", 3, 4,
         Hex("01 02 03 04 05 06 FE 00 FF 00"), Hex("01 02 03 04 05 06 01 02 03 01 02 03")},
        {"P8-4 0xFA and 0xFB are escapes, not diagonal copies", 3, 1, Hex("FA 07 FB FB F9 00"),
         Hex("07 FB 00")},
        {"P8-5 longest single-value run", 259, 1, Hex("FD FF 11"), Repeat(Hex("11"), 259)},
        {"every escape byte writes the byte after it", 4, 1, Hex("F8 F8 F9 F9 FA FA FB FB"),
         Hex("F8 F9 FA FB")},
        {"0xFC n=255 writes 516 pixels", 516, 1, Hex("FC FF 01 02"), Repeat(Hex("01 02"), 258)},
        {"0xFF n=255 copies 258 pixels", 258, 2, Concat({Counting(258), Hex("FF FF")}),
         Concat({Counting(258), Counting(258)})},
        {"0xFE n=255 copies 258 pixels from two rows up", 258, 3,
         Concat({Counting(258), Counting(258, 7), Hex("FE FF")}),
         Concat({Counting(258), Counting(258, 7), Counting(258)})},
        {"copies take the same columns of the row above", 5, 2, Hex("01 02 03 04 05 09 FF 00 0A"),
         Hex("01 02 03 04 05 09 02 03 04 0A")},
        {"literal runs end at each row's end", 5, 3, Counting(15), Counting(15)},
        {"a command inside a literal run", 10, 1, Hex("01 02 03 FD 00 09 04 05 06"),
         Hex("01 02 03 09 09 09 09 04 05 06")},
        {"an escape right after eight literals", 10, 1, Hex("01 02 03 04 05 06 07 08 F8 FE 09"),
         Hex("01 02 03 04 05 06 07 08 FE 09")},
        {"0xF7 is a literal", 9, 1, Repeat(Hex("F7"), 9), Repeat(Hex("F7"), 9)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeStream(c.width, c.height, c.stream), c.want) << c.name;
}

TEST(PMStoBMP, DamagedDataKeepsThePictureSoFar) {
    // A command that lacks its operands or does not fit in its row writes nothing and ends the
    // decoding, so the later bytes are not used. For example, FF 20 asks for 32 + 3 = 35 pixels
    // with 13 left in a row of 16, and the 29 pixels after the first three stay zero. Copying from
    // a row above the picture is no damage: it gives zeros and goes on. The last three cases are
    // 16 wide so that bytes written beyond a command's own length would be seen.
    const StreamCase cases[] = {
        {"stream ends inside 0xFD", 4, 2, Hex("01 02 03 04 FD 00"), Hex("01 02 03 04 00 00 00 00")},
        {"stream ends inside an escape", 2, 1, Hex("05 F8"), Hex("05 00")},
        {"stream ends inside 0xFC", 6, 1, Hex("FC 00 01"), Hex("00 00 00 00 00 00")},
        {"stream ends inside 0xFF", 2, 2, Hex("01 02 FF"), Hex("01 02 00 00")},
        {"stream ends before the last row", 2, 2, Hex("01 02"), Hex("01 02 00 00")},
        {"a run past the row end stops the decoding", 4, 2, Hex("01 FD 00 07 09 09 09 09"),
         Hex("01 00 00 00 00 00 00 00")},
        {"0xFC with one pixel left in the row", 3, 2, Hex("01 02 FC 00 05 06 01 02 03"),
         Hex("01 02 00 00 00 00")},
        {"0xFF past the row end", 4, 2, Hex("01 02 03 04 05 06 FF 00"),
         Hex("01 02 03 04 05 06 00 00")},
        {"0xFF on row 0 copies zeros and decoding goes on", 4, 1, Hex("FF 00 09"),
         Hex("00 00 00 09")},
        {"0xFE on row 1 copies zeros", 3, 2, Hex("01 02 03 FE 00"), Hex("01 02 03 00 00 00")},
        {"trailing padding after a complete picture", 2, 1, Hex("01 02 00 00 FF FF FD"),
         Hex("01 02")},
        {"a one-byte stream", 2, 1, Hex("05"), Hex("05 00")},
        {"nothing of a run stays when the data then stops", 16, 1, Hex("FD 00 07 FD 00"),
         Concat({Repeat(Hex("07"), 4), Repeat(Hex("00"), 12)})},
        {"nothing past a literal run stays when the next step stops", 16, 2,
         Hex("01 02 03 FF 20 05 06 07 08 09 0A"), Concat({Hex("01 02 03"), Repeat(Hex("00"), 29)})},
        {"nothing past a copy stays when the data then stops", 16, 2,
         Concat({Counting(16), Hex("FF 00 FD 00")}),
         Concat({Counting(16), Counting(3), Repeat(Hex("00"), 13)})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeStream(c.width, c.height, c.stream), c.want) << c.name;
}

TEST(PMStoBMP, LiteralRunsStopAtTheEndOfTheData) {
    // The data ends inside a literal run: no byte past the end is read (the sanitizers watch).
    std::vector<std::uint8_t> file = MakePms8(64, 1, Counting(20));
    Bitmap bitmap;
    ASSERT_TRUE(PmsToBitmap(file, bitmap));
    // The stream has 20 bytes for 64 pixels: those 20 must be kept, and the other 44 must be zero.
    EXPECT_EQ(std::vector<std::uint8_t>(bitmap.pixels.begin(), bitmap.pixels.begin() + 20),
              Counting(20));
    EXPECT_EQ(std::vector<std::uint8_t>(bitmap.pixels.begin() + 20, bitmap.pixels.end()),
              std::vector<std::uint8_t>(44, 0));
}

// Sets a 32-bit header field of a PMS file.
void SetField(std::vector<std::uint8_t>& pms, std::size_t at, std::uint32_t value) {
    // Lowest byte first, as the header stores it: 16385 (0x4001) becomes 01 40 00 00. The four
    // bytes from at must lie inside the file, as there is no bounds check.
    for (int i = 0; i < 4; ++i)
        pms[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(PMStoBMP, RefusesPicturesItCannotDecode) {
    // Each patched case changes one field of this 4 x 1 file, so a refusal can be put down to that
    // field alone.
    const std::vector<std::uint8_t> good = MakePms8(4, 1, Hex("01 02 03 04"));
    struct Case {
        std::string name;
        std::vector<std::uint8_t> pms;
        bool want;
    };
    // Works on a copy, so the cases do not affect one another. The offsets used are 24 for the
    // width, 28 for the height, 32 for the pixel offset and 36 for the palette offset.
    auto with = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> p = good;
        SetField(p, at, value);
        return p;
    };
    // Byte 6 holds the depth. SetField would not do here, because it would also overwrite the
    // three bytes after it.
    auto depth = [&](std::uint8_t bits) {
        std::vector<std::uint8_t> p = good;
        p[6] = bits;
        return p;
    };
    // The limits are tested on both sides: 16384 is taken and 16385 refused, and an offset may
    // point at the last byte but not at the end. Size is also weighed against the data: 16384 x 1
    // pixels pass on 4 bytes, while 4 x 16384 = 65536 pixels are refused on 4 bytes and taken on
    // 508. A header needs 48 bytes, so 47 are too few.
    const Case cases[] = {
        {"well-formed", good, true},
        {"depth 16", depth(16), false},
        {"depth 24", depth(24), false},
        {"width 0", with(24, 0), false},
        {"height 0", with(28, 0), false},
        {"width 16385", with(24, 16385), false},
        {"height 16385", with(28, 16385), false},
        {"width negative as signed", with(24, 0xFFFFFFFF), false},
        {"width 16384 is the largest taken", with(24, 16384), true},
        {"height 16384 is the largest taken", MakePms8(4, 16384, std::vector<std::uint8_t>(508)),
         true},
        {"height 16384 on 4 bytes of data is too large for them", with(28, 16384), false},
        {"pixel offset at the end", with(32, static_cast<std::uint32_t>(good.size())), false},
        {"pixel offset past the end", with(32, 0x7FFFFFFF), false},
        {"pixel offset on the last byte", with(32, static_cast<std::uint32_t>(good.size() - 1)),
         true},
        {"palette offset at the end", with(36, static_cast<std::uint32_t>(good.size())), false},
        {"shorter than the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 47),
         false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        Bitmap bitmap;
        // Both outputs start with contents that no case would produce, so any write made before a
        // refusal is noticed. An empty bitmap could not tell a reset from no change.
        bitmap.reset(2, 3, 24);
        bitmap.pixels[0] = 0x5A;
        const Bitmap before = bitmap;
        std::vector<std::uint8_t> bmp = Hex("AA BB");
        EXPECT_EQ(PmsToBitmap(c.pms, bitmap), c.want) << c.name;
        EXPECT_EQ(PmsToBmpStream(c.pms, bmp), c.want) << c.name;
        // For accepted files only the return value matters here; the pixels are covered by the
        // stream tests.
        if (!c.want) {
            EXPECT_EQ(bitmap, before) << c.name << ": the bitmap must stay untouched";
            EXPECT_EQ(bmp, Hex("AA BB")) << c.name << ": the stream must stay untouched";
        }
    }
}

TEST(PMStoBMP, PmsDepth) {
    // Every patched case starts from this valid file and changes one header field: the magic at 0,
    // the version at 2 or the depth at 6.
    const std::vector<std::uint8_t> eight = MakePms8(1, 1, Hex("00"));
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::uint16_t want;
    };
    // Overwrites bytes in place and never lengthens the file, so the patch must end within it.
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> p = eight;
        std::copy(bytes.begin(), bytes.end(), p.begin() + static_cast<std::ptrdiff_t>(at));
        return p;
    };
    // The result is 0 unless the data starts with a whole version 1 PM header. The depth is byte 6
    // alone: with 16 in byte 6 and 8 in byte 7 the answer is 16, not the 0x0810 that a 16-bit read
    // would give. Telling a depth does not mean that PmsToBitmap takes it: 16 and 24 are told here
    // and refused there.
    const Case cases[] = {
        {"8-bit version 1", eight, 8},
        {"16-bit version 1", patched(6, {16, 0}), 16},
        {"16-bit with an 8-bit alpha depth in byte 7", patched(6, {16, 8}), 16},
        {"a depth that no decoder takes is still told", patched(6, {24, 0}), 24},
        {"version 2", patched(2, {2, 0}), 0},
        {"version 0", patched(2, {0, 0}), 0},
        {"other magic", patched(0, {'P', 'N'}), 0},
        {"VSP-like bytes", std::vector<std::uint8_t>(64, 0), 0},
        {"exactly the header", std::vector<std::uint8_t>(eight.begin(), eight.begin() + 48), 8},
        {"one byte short of the header",
         std::vector<std::uint8_t>(eight.begin(), eight.begin() + 47), 0},
        {"empty", {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PmsDepth(c.bytes), c.want) << c.name;
}

// Little-endian read. The top byte is widened to unsigned before its shift, because a byte of 0x80
// or more shifted by 24 does not fit in a signed int; the lower three always fit.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(PMStoBMP, BmpStreamLayout) {
    // The braces zero the entries not set below. The two that are set have three different
    // components each, so a swapped red and blue would show, and they sit at both ends of the
    // table.
    std::array<PaletteEntry, 256> palette{};
    palette[0] = {0x10, 0x20, 0x30};
    palette[255] = {0xFF, 0x80, 0x01};
    // 5 x 3: rows of 8 bytes, the last three of each 0.
    const auto pms = MakePms8(5, 3, Hex("01 02 03 04 05 06 07 08 09 0A FF 00 F8 FF 0B"), palette);
    std::vector<std::uint8_t> bmp;
    ASSERT_TRUE(PmsToBmpStream(pms, bmp));
    // The pixels start at 14 + 40 + 256 * 4 = 1078: file header, info header and palette. A
    // 5-pixel row is padded to a multiple of four, 8 bytes, so three rows bring the file to 1102.
    // The check must stop the test on failure, since everything below indexes into bmp.
    ASSERT_EQ(bmp.size(), 1078u + 8 * 3);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32At(bmp, 2), 1078u + 8 * 3) << "file size";
    EXPECT_EQ(U32At(bmp, 6), 0u) << "reserved";
    EXPECT_EQ(U32At(bmp, 10), 1078u) << "pixel offset";
    EXPECT_EQ(U32At(bmp, 14), 40u) << "info header size";
    EXPECT_EQ(U32At(bmp, 18), 5u) << "width";
    EXPECT_EQ(U32At(bmp, 22), 3u) << "height, positive: bottom-up";
    EXPECT_EQ(U16At(bmp, 26), 1) << "planes";
    EXPECT_EQ(U16At(bmp, 28), 8) << "bits";
    EXPECT_EQ(U32At(bmp, 30), 0u) << "compression";
    EXPECT_EQ(U32At(bmp, 34), 8u * 3) << "image size";
    // Visits the four fields at 38, 42, 46 and 50, which complete the 40-byte info header that
    // starts at 14.
    for (std::size_t at = 38; at < 54; at += 4)
        EXPECT_EQ(U32At(bmp, at), 0u) << "resolution and colour counts at " << at;
    // BMP palette entries are blue, green, red and a zero byte, so {0x10, 0x20, 0x30} is stored as
    // 30 20 10 00. Entry 255 lies 255 * 4 = 1020 bytes further on.
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 54, bmp.begin() + 58), Hex("30 20 10 00"));
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.begin() + 54 + 1020, bmp.begin() + 1078),
              Hex("01 80 FF 00"));
    // The last picture row comes first: FF 00 repeats 06 07 08 from the middle row, F8 FF is an
    // escaped 0xFF, and 0B ends the row.
    const std::vector<std::uint8_t> rows(bmp.begin() + 1078, bmp.end());
    EXPECT_EQ(rows, Hex("06 07 08 FF 0B 00 00 00 "
                        "06 07 08 09 0A 00 00 00 "
                        "01 02 03 04 05 00 00 00"))
        << "bottom row first, each padded with zeros";

    // An outside reader sees the same picture.
    const auto image = test::DecodeImageRgba(bmp);
    Bitmap bitmap;
    ASSERT_TRUE(PmsToBitmap(pms, bitmap));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.rgba, test::BitmapRgba(bitmap));
    EXPECT_EQ(bmp, BmpFromBitmap(bitmap)) << "one layout for the decoder and the writer";
}

TEST(PMStoBMP, RoundTripsEncodedPictures) {
    // Pictures made of flat areas, stripes, repeated rows, noise and high indexes, coded with
    // every command and decoded back.
    std::mt19937 random(12345);
    const struct { int width, height; } sizes[] = {{1, 1}, {7, 5}, {33, 17}, {97, 31}, {640, 48}};
    for (const auto& size : sizes) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * size.height);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                std::uint8_t v = 0;
                // Splits the picture into tiles 11 wide and 3 high, and the pattern moves on by
                // one from tile to tile in both directions. In order: one value along each row, an
                // alternating pair with 0xF9 needing an escape, a ramp that is the same on rows 2k
                // and 2k + 1, noise, and values that all need an escape.
                switch ((x / 11 + y / 3) % 5) {
                case 0:
                    v = static_cast<std::uint8_t>(y * 3);
                    break;
                case 1:
                    v = (x & 1) ? 0xF9 : 0x20;
                    break;
                case 2:
                    v = static_cast<std::uint8_t>(x + (y / 2));
                    break;
                case 3:
                    v = static_cast<std::uint8_t>(random());
                    break;
                default:
                    v = static_cast<std::uint8_t>(0xF8 + (x + y) % 8);
                    break;
                }
                // The cast comes first so that the product is computed in std::size_t rather than
                // int.
                pixels[static_cast<std::size_t>(y) * size.width + x] = v;
            }
        }
        // Only the pixels are compared, not the stream, so the encoder may choose other commands
        // without failing this test.
        const auto stream = test::EncodePms8Stream(size.width, size.height, pixels);
        EXPECT_EQ(DecodeStream(size.width, size.height, stream), pixels)
            << size.width << " x " << size.height;
    }
}

TEST(PMStoBMP, ArbitraryDataDecodesTheSameBothWays) {
    // Random streams rich in command bytes, on random sizes: the bottom-up BMP and the top-down
    // bitmap must agree, and nothing may be read or written outside the buffers (the sanitizers
    // watch this one).
    std::mt19937 random(777);
    // The fixed seed makes each round repeatable, so the round number in a failure message is
    // enough to find its input again.
    for (int round = 0; round < 300; ++round) {
        const int width = 1 + static_cast<int>(random() % 40);
        const int height = 1 + static_cast<int>(random() % 12);
        std::vector<std::uint8_t> stream(1 + random() % 400);
        // One byte in three is a command byte, 0xF8 to 0xFF; the others are 0 to 15. Used as
        // counts, these give short commands, such as 15 + 3 = 18 copied pixels, which often fit in
        // a row of up to 40, so decoding gets past the first few commands.
        for (auto& b : stream)
            b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0xF8 + random() % 8 : random() % 16);
        const auto pms = MakePms8(width, height, stream);
        Bitmap bitmap;
        std::vector<std::uint8_t> bmp;
        ASSERT_TRUE(PmsToBitmap(pms, bitmap));
        ASSERT_TRUE(PmsToBmpStream(pms, bmp));
        // No expected pixels are known for random data. Writing the top-down bitmap out as a BMP
        // puts both results in one layout, and any difference in where the two decoders stop or
        // what they leave behind shows up.
        ASSERT_EQ(bmp, BmpFromBitmap(bitmap)) << "round " << round;
    }
}

std::string PaletteSha(const Bitmap& bitmap) {
    // The components are added one by one, so the hash covers r, g, b in index order and does not
    // depend on how PaletteEntry is laid out in memory.
    std::vector<std::uint8_t> rgb;
    for (const auto& e : bitmap.palette)
        rgb.insert(rgb.end(), {e.r, e.g, e.b});
    return test::Sha256Hex(rgb);
}

TEST(PMStoBMP, FixturePicturesMatchTheirReferences) {
    const struct {
        const char* archive;
        int index;
    } cases[] = {
        {"archives/FIXA.ALD", 1},  {"archives/FIXA.ALD", 2},  {"archives/FIXA.ALD", 7},
        {"archives/FIXA.ALD", 8},  {"archives/FIXA.ALD", 9},  {"archives/FIXA.ALD", 10},
        {"archives/FIXA.ALD", 11}, {"archives/FIXA.ALD", 16}, {"archives/FIXCG.DAT", 3},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.archive) + " #" + std::to_string(c.index);
        const auto& entry = test::ManifestEntry(c.archive, c.index);
        const auto& image = entry.at("image");
        const auto pms = test::ManifestEntryBytes(c.archive, c.index);
        // Stops at once if a fixture is not an 8-bit version 1 file, as the checks below would
        // then mean nothing.
        ASSERT_EQ(PmsDepth(pms), 8) << name;

        Bitmap bitmap;
        ASSERT_TRUE(PmsToBitmap(pms, bitmap)) << name;
        EXPECT_EQ(bitmap.width, image.at("width").get<int>()) << name;
        EXPECT_EQ(bitmap.height, image.at("height").get<int>()) << name;
        // The hashes cover the raw indexes and the palette. The RGBA comparison further down
        // cannot see an index replaced by another of the same colour, but this one can.
        EXPECT_EQ(test::Sha256Hex(bitmap.pixels), image.at("pixel_sha256")) << name;
        EXPECT_EQ(PaletteSha(bitmap), image.at("palette_sha256")) << name;

        const auto reference =
            test::LoadPngRgba(test::FixturePath(image.at("reference_png").get<std::string>()));
        EXPECT_EQ(reference.width, bitmap.width) << name;
        EXPECT_EQ(reference.height, bitmap.height) << name;
        EXPECT_EQ(test::BitmapRgba(bitmap), reference.rgba) << name;

        std::vector<std::uint8_t> bmp;
        ASSERT_TRUE(PmsToBmpStream(pms, bmp)) << name;
        // Reads the BMP with a separate image decoder, so an error shared by PmsToBmpStream and
        // BmpFromBitmap would still be found.
        EXPECT_EQ(test::DecodeImageRgba(bmp).rgba, reference.rgba) << name << " as BMP";
    }
}

TEST(PMStoBMP, OtherFixturePicturesAreNotDecodedHere) {
    // Every entry must be refused, whether PmsDepth gives 16 or 0. A caller can use the depth to
    // tell a 16-bit PMS from data that has no version 1 PM header.
    const struct {
        const char* archive;
        int index;
        std::uint16_t depth;
    } cases[] = {
        {"archives/FIXA.ALD", 3, 16}, // 16-bit
        {"archives/FIXA.ALD", 4, 16}, // 16-bit with its alpha depth in byte 7
        {"archives/FIXA.ALD", 5, 0},  // VSP
        {"archives/FIXCG.DAT", 4, 0}, // legacy 256-colour PMS, no PM header
        {"archives/FIXA.ALD", 14, 0}, // text
    };
    for (const auto& c : cases) {
        const auto bytes = test::ManifestEntryBytes(c.archive, c.index);
        EXPECT_EQ(PmsDepth(bytes), c.depth) << c.archive << " #" << c.index;
        // Starts empty, so the last check shows that a refusal does not even set the size.
        Bitmap bitmap;
        EXPECT_FALSE(PmsToBitmap(bytes, bitmap)) << c.archive << " #" << c.index;
        EXPECT_TRUE(bitmap.empty());
    }
}

} // namespace
} // namespace tessaly
