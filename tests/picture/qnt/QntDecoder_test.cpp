/*
 * Checks QNT decoding on files built byte by byte, on pictures written by the encoder and on
 * archive fixtures. Synthetic files come from MakeQnt, which joins a described header with zlib
 * streams, so a test decides what the header declares and what the planes hold. The bytes then go
 * to ReadQntInfo for the header, to DecodeQnt for a whole Bitmap, or to DecodeQntRows, which needs
 * the QntInfo of the same file and fills memory the caller owns. Two outcomes are kept apart:
 * refused input throws an Error with an exact text, while a stream that gives out early still
 * yields a picture, reported as Damaged.
 */
#include "archive/ArchiveReader.h"
#include "base/ByteReader.h"
#include "picture/png/PngFile.h"
#include "picture/qnt/QntDecoder.h"
#include "picture/qnt/QntEncoder.h"
#include "support/ErrorMessage.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/QntBuilder.h"
#include "support/TestData.h"
#include "support/TestPictures.h"
#include "text/Cp932.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using test::Deflate;
using test::Hex;
using test::MakeQnt;
using test::QntFields;
using Bytes = std::vector<std::uint8_t>;

// The worked example: 2 x 1 opaque pixels (R, G, B) = (10, 20, 30) and (12, 25, 27).
const char kWorkedPlanes[] = "1E 00 03 00  14 00 FB 00  0A 00 FE 00";
// The planes follow each other as B, G, R, four bytes each for the one 2 x 2 block the picture is
// padded to, going down the left column before the right one. Blue starts at 1E = 30 and the next
// pixel subtracts 3, giving 27 = 1B. Green is 20, then 20 - 251, which wraps modulo 256 to 25 = 19
// hex. Red is 10, then 10 - 254, which wraps to 12 = 0C. The 00 in second and fourth place is the
// padding row.
const char kWorkedPixels[] = "1E 14 0A  1B 19 0C"; // B, G, R in memory

// A fatal ASSERT cannot be used in a function that returns a value, so a refusal is recorded with
// ADD_FAILURE and the caller runs on with a value-initialised QntInfo. Checks after it may then
// fail as well; the message recorded here is the one that gives the cause.
QntInfo InfoOrFail(const Bytes& file) {
    try {
        return ReadQntInfo(file);
    } catch (const Error& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
}

TEST(QntDecoder, WorkedExample) {
    // Fields not named in the braces keep the defaults of QntFields, and with no third argument
    // the file has no alpha block, which is why 24 bits are expected below.
    const Bytes file = MakeQnt({.width = 2, .height = 1}, Deflate(Hex(kWorkedPlanes)));
    ASSERT_TRUE(IsQnt(file));
    Bitmap bitmap;
    QntInfo info;
    ASSERT_EQ(DecodeQnt(file, bitmap, &info), DecodeStatus::Complete);
    EXPECT_EQ(bitmap.bits, 24);
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 1);
    EXPECT_EQ(bitmap.pixels, Hex(kWorkedPixels));
    EXPECT_FALSE(info.has_alpha());
    EXPECT_EQ(info.alpha_size, 0u);
}

// Both header versions and longer version-1 headers: the blocks start at the header length, and
// what the header says comes back in the info.
TEST(QntDecoder, HeaderVersionsAndLengths) {
    struct Case {
        const char* name;
        std::uint32_t version;
        std::uint32_t header_length; // as the data starts
        std::int32_t x, y;
        bool with_alpha;
    };
    // The 64-byte header leaves 12 bytes between the usual 52 and the first block, so a decoder
    // that started at a fixed 52 would hand those bytes to zlib. The last row checks that the
    // position comes back signed.
    const Case cases[] = {
        {"version 1 as written", 1, 52, 16, 8, false},
        {"version 1 with a longer header", 1, 64, 0, 0, true},
        {"version 0: 48 bytes, fields 4 earlier", 0, 48, 300, 200, false},
        {"version 0 with alpha", 0, 48, 1, 2, true},
        {"negative position", 1, 52, -40, -3, false},
    };
    const Bytes colour = Deflate(Hex(kWorkedPlanes));
    // One alpha row of the padded width 2: 128, then 128 - 16.
    const Bytes alpha = Deflate(Hex("80 10"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two branches differ in value category, so the conditional makes a temporary either
        // way, a copy of `alpha` or an empty vector. Binding it to a const reference keeps it
        // alive to the end of the loop body.
        const Bytes& alpha_block = c.with_alpha ? alpha : Bytes{};
        const Bytes file = MakeQnt({.version = c.version,
                                    .header_length = c.header_length,
                                    .x = c.x,
                                    .y = c.y,
                                    .width = 2,
                                    .height = 1},
                                   colour, alpha_block);
        // Holds the builder to the header length of the case; without this, a header of another
        // length could pass through the decoder and the case would not test what its name says.
        ASSERT_EQ(file.size(), c.header_length + colour.size() + alpha_block.size());
        Bitmap bitmap;
        QntInfo info;
        ASSERT_EQ(DecodeQnt(file, bitmap, &info), DecodeStatus::Complete);
        // Alpha goes in as every fourth byte and leaves the colour bytes as they are: 80 for the
        // first pixel, then 128 - 16 = 112 = 70 hex.
        EXPECT_EQ(bitmap.pixels, Hex(c.with_alpha ? "1E 14 0A 80  1B 19 0C 70" : kWorkedPixels));
        const QntInfo header = InfoOrFail(file);
        // DecodeQnt's optional output and ReadQntInfo must report the same header, so both copies
        // go through the same checks.
        for (const QntInfo& got : {info, header}) {
            EXPECT_EQ(got.version, static_cast<int>(c.version));
            EXPECT_EQ(got.header_length, c.header_length);
            EXPECT_EQ(got.x, c.x);
            EXPECT_EQ(got.y, c.y);
            EXPECT_EQ(got.width, 2);
            EXPECT_EQ(got.height, 1);
            EXPECT_EQ(got.pixel_size, colour.size());
            EXPECT_EQ(got.alpha_size, alpha_block.size());
            EXPECT_EQ(got.bits(), c.with_alpha ? 32 : 24);
        }
    }
}

// Without a pixel block the alpha values show as opaque grey levels. 3 x 2 pixels, alpha rows
// of 4 bytes (the padded width); the last byte of each row is padding.
TEST(QntDecoder, AlphaOnlyPictureShowsGreyLevels) {
    // Row 0: 200, 200 - 10, 190 - 246; row 1: 200 - 50, (150 + 190) / 2 - 20,
    // (150 + 200) / 2 - 30.
    const Bytes alpha = Hex("C8 0A F6 77  32 14 1E 99");
    // The first row subtracts from the left neighbour, the first column from the value above, and
    // the other values from the mean of the two, all modulo 256: 190 - 246 wraps to 200. If the
    // row length were taken as 3 instead of 4, the padding byte 77 would be read as the start of
    // row 1.
    const Bytes file = MakeQnt({.width = 3, .height = 2}, {}, Deflate(alpha));
    Bitmap bitmap;
    QntInfo info;
    ASSERT_EQ(DecodeQnt(file, bitmap, &info), DecodeStatus::Complete);
    EXPECT_FALSE(info.has_colour());
    EXPECT_TRUE(info.has_alpha());
    ASSERT_EQ(bitmap.bits, 32);
    EXPECT_EQ(bitmap.pixels, Hex("C8 C8 C8 FF  BE BE BE FF  C8 C8 C8 FF "
                                 "96 96 96 FF  96 96 96 FF  91 91 91 FF"));
    // Rows of 24 bits hold the same grey.
    Bytes rows(3 * 3 * 2);
    // `info` was filled by the DecodeQnt call above, so this call has to come after it. The stride
    // of 9 is 3 pixels of 3 bytes with no gap between rows.
    EXPECT_EQ(DecodeQntRows(file, info, 24, rows.data(), 9), DecodeStatus::Complete);
    EXPECT_EQ(rows, Hex("C8 C8 C8 BE BE BE C8 C8 C8  96 96 96 96 96 96 91 91 91"));
}

// A picture with colour and alpha, its planes made by this project's encoder, decoded against
// the plain reference; the alpha block with its height padded (as written) or not.
TEST(QntDecoder, ColourAndAlphaWithAndWithoutHeightPadding) {
    struct Case {
        int width, height;
    };
    const Case cases[] = {{1, 1}, {3, 5}, {33, 19}, {8, 2}, {2, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const Bitmap picture = test::DrawTrue(c.width, c.height, 32, [](int x, int y) {
            const std::uint32_t n = test::Noise(x, y, 5);
            return test::Rgba{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                              static_cast<std::uint8_t>(x * 40 + y),
                              static_cast<std::uint8_t>(n >> 16)};
        });
        const Bytes written = EncodeQnt(picture);
        const test::QntBlocks blocks = test::BlocksOf(written);
        const Bytes planes = test::Inflate(blocks.pixels);
        Bytes alpha_rows = test::Inflate(blocks.alpha);
        // Rounds up to the next even number: 33 gives 34, while 8 stays 8.
        const std::size_t padded_width = (c.width + 1) / 2 * 2;
        ASSERT_EQ(alpha_rows.size(), padded_width * ((c.height + 1) / 2 * 2));
        // Drops the padding row at the end: for 33 x 19 the alpha goes from 34 x 20 = 680 bytes to
        // 34 x 19 = 646. For 8 x 2 the height is already even, nothing is removed, and both files
        // carry the same alpha rows.
        alpha_rows.resize(padded_width * c.height);
        const Bytes unpadded = MakeQnt({.width = static_cast<std::uint32_t>(c.width),
                                        .height = static_cast<std::uint32_t>(c.height)},
                                       blocks.pixels, Deflate(alpha_rows));
        const Bitmap want = test::ReferenceDecodeQnt(planes, alpha_rows, c.width, c.height);
        // Ties the reference to the source picture first. Once this holds, a mismatch in the loop
        // below points at the decoder and not at the encoder or the reference.
        ASSERT_EQ(want, picture);
        for (const Bytes& file : {written, unpadded}) {
            Bitmap bitmap;
            ASSERT_EQ(DecodeQnt(file, bitmap), DecodeStatus::Complete);
            EXPECT_EQ(bitmap, want);
        }
    }
}

// Rows in the caller's buffer, bottom-up between guard bytes: every byte of every row written
// and nothing around them; 24 bits leave the alpha out, 32 bits add 255 to an opaque picture.
TEST(QntDecoder, RowsIntoTheCallersBuffer) {
    // The alpha of 9 in column 1 makes the 32-bit picture translucent, so its file carries an
    // alpha block. The 24-bit picture is drawn with the same colours, which lets one lambda supply
    // the expected bytes of both.
    const auto colour = [](int x, int y) {
        return test::Rgba{static_cast<std::uint8_t>(x * 50), static_cast<std::uint8_t>(y * 30),
                          static_cast<std::uint8_t>(test::Noise(x, y)),
                          static_cast<std::uint8_t>(x == 1 ? 9 : 255)};
    };
    const Bitmap translucent = test::DrawTrue(5, 3, 32, colour);
    const Bitmap opaque = test::DrawTrue(5, 3, 24, colour);
    for (const Bitmap* picture : {&translucent, &opaque}) {
        const Bytes file = EncodeQnt(*picture);
        const QntInfo info = InfoOrFail(file);
        Bitmap decoded;
        ASSERT_EQ(DecodeQnt(file, decoded), DecodeStatus::Complete);
        for (const int bits : {24, 32}) {
            SCOPED_TRACE(testing::Message()
                         << picture->bits << "-bit picture, " << bits << " bits out");
            const std::size_t row = 5 * static_cast<std::size_t>(bits / 8);
            // Four guard bytes stand on each side of the rows. At 24 bits a row is 15 bytes and
            // the buffer 53; the first picture row starts at 4 + 30 = 34, and the negative stride
            // takes the last one to offset 4. The cast comes before the minus so that a signed
            // value is negated, not an unsigned one.
            Bytes buffer(4 + 3 * row + 4, 0xEE);
            ASSERT_EQ(DecodeQntRows(file, info, bits, buffer.data() + 4 + 2 * row,
                                    -static_cast<std::ptrdiff_t>(row)),
                      DecodeStatus::Complete);
            Bytes want(buffer.size(), 0xEE);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    const test::Rgba c = colour(x, y);
                    // Picture row y lies at memory row 2 - y, the mirror of the negative stride
                    // given to the decoder.
                    std::uint8_t* p = &want[4 + (2 - y) * row + x * (bits / 8)];
                    p[0] = c.b;
                    p[1] = c.g;
                    p[2] = c.r;
                    if (bits == 32)
                        p[3] = picture->bits == 32 ? c.a : 255;
                }
            EXPECT_EQ(buffer, want);
        }
    }
}

// Each refusal with its reason, from ReadQntInfo and DecodeQnt alike.
TEST(QntDecoder, RefusalsGiveTheReason) {
    const Bytes colour = Deflate(Hex(kWorkedPlanes));
    const QntFields ok{.width = 2, .height = 1};
    // Starts from a copy of the good fields each time, so a case differs from a readable file only
    // in what `change` sets or in the blocks passed.
    auto with = [&](auto change, const Bytes& pixels, const Bytes& alpha = {}) {
        QntFields fields = ok;
        change(fields);
        return MakeQnt(fields, pixels, alpha);
    };
    auto same = [](QntFields&) {};
    Bytes cut_v0 = MakeQnt({.version = 0, .width = 2, .height = 1}, {});
    // One byte less than the version 0 header. The magic and the version are still in place, so
    // the refusal has to come from the length.
    cut_v0.resize(47);
    Bytes no_magic = MakeQnt(ok, colour);
    no_magic[3] = ' ';
    const Bytes tiny_stream = Deflate(Bytes(10, 0)); // far too little for the size below
    const Bytes deflated_1k = Deflate(Bytes(5000, 7), 1000);
    Bytes dictionary = colour;
    // With a first byte of 78 the pair 78 BB is 30907 = 31 x 997, so the stream still passes as
    // zlib and the refusal is about the dictionary, not about a stream that is not zlib.
    dictionary[1] = 0xBB; // FDICT set, the check still a multiple of 31
    const std::size_t n = colour.size();
    const std::string file_size = std::to_string(52 + n), block_size = std::to_string(n);
    // The most rows of 1000 pixels that `stored` bytes are taken for.
    auto rows_within = [](std::size_t stored) {
        // 1032 is the greatest expansion deflate can reach, and a row counts here as 1000 bytes,
        // one per pixel. For 100 stored bytes this gives 103200 / 1000 + 1 = 104 rows; the cases
        // below ask for one more than this result and must be refused.
        return static_cast<std::uint32_t>(1032 * stored / 1000 + 1);
    };

    struct Case {
        const char* name;
        Bytes file;
        std::string want;
    };
    // The two large values probe the arithmetic. A width of 0x80000000 would be negative as a
    // signed 32-bit number, yet the message has to show 2147483648. An alpha size of 0xFFFFFFFF
    // added to the pixel size in 32 bits would wrap to n - 1, which seems to fit in the data, so
    // the sum must be formed in a wider type or avoided.
    const Case cases[] = {
        {"no magic", no_magic, "not a QNT file"},
        {"only the magic", Hex("51 4E 54 00 01"), "damaged QNT file: the header is cut short"},
        {"version 2", with([](QntFields& f) { f.version = 2; }, colour),
         "unsupported QNT file: version 2 (only 0 and 1)"},
        {"version 1 header length 48", with([](QntFields& f) { f.header_length = 48; }, colour),
         "damaged QNT file: a header length of 48 bytes (at least 52)"},
        {"header length past the end",
         [&] {
             Bytes f = MakeQnt(ok, colour);
             // The length is patched in after building, because MakeQnt given a longer
             // header_length would also write a longer header and the file would be consistent
             // again.
             put_u32(&f[8], static_cast<std::uint32_t>(f.size() + 1));
             return f;
         }(),
         "damaged QNT file: the header of " + std::to_string(52 + n + 1) +
             " bytes reaches past the end of the data (" + file_size + " bytes)"},
        {"version 0 cut short", cut_v0,
         "damaged QNT file: the header of 48 bytes reaches past the end of the data (47 bytes)"},
        {"16 bits per pixel", with([](QntFields& f) { f.bits = 16; }, colour),
         "unsupported QNT file: 16 bits per pixel (only 24)"},
        {"width 0", with([](QntFields& f) { f.width = 0; }, colour),
         "unsupported QNT file: a size of 0 × 1 pixels (each side 1 to 16384)"},
        {"height over the limit", with([](QntFields& f) { f.height = 16385; }, colour),
         "unsupported QNT file: a size of 2 × 16385 pixels (each side 1 to 16384)"},
        {"width over the limit", with([](QntFields& f) { f.width = 0x80000000u; }, colour),
         "unsupported QNT file: a size of 2147483648 × 1 pixels (each side 1 to 16384)"},
        {"pixel block past the end",
         with([&](QntFields& f) { f.pixel_size = static_cast<std::uint32_t>(n + 1); }, colour),
         "damaged QNT file: the pixel and alpha blocks (" + std::to_string(n + 1) +
             " and 0 bytes) reach past the end of the data (" + block_size +
             " bytes after the header)"},
        {"alpha block past the end", with([](QntFields& f) { f.alpha_size = 0xFFFFFFFFu; }, colour),
         "damaged QNT file: the pixel and alpha blocks (" + block_size +
             " and 4294967295 bytes) reach past the end of the data (" + block_size +
             " bytes after the header)"},
        {"no blocks", with(same, {}), "damaged QNT file: neither a pixel block nor an alpha block"},
        {"pixel block not zlib", with(same, Hex("1E 00 03 00 14 00 FB 00 0A 00 FE 00")),
         "damaged QNT file: the pixel block is not a zlib stream"},
        {"pixel block of one byte", with(same, Hex("78")),
         "damaged QNT file: the pixel block is not a zlib stream"},
        {"alpha block not zlib", with(same, colour, Hex("00 00 00 00")),
         "damaged QNT file: the alpha block is not a zlib stream"},
        {"preset dictionary", with(same, dictionary),
         "unsupported QNT file: the pixel block needs a preset zlib dictionary"},
        {"the largest size on a few bytes",
         with(
             [](QntFields& f) {
                 // Both sides are at the limit the size check still takes, so only the bound on
                 // the stored bytes can refuse this file.
                 f.width = 16384;
                 f.height = 16384;
             },
             tiny_stream),
         "too large for its data: declared 16384 × 16384, " + std::to_string(tiny_stream.size()) +
             " bytes of data"},
        // 1032 bytes a stored byte and one row: one row more is past the bound.
        {"one row past the bound",
         with(
             [&](QntFields& f) {
                 f.width = 1000;
                 f.height = rows_within(deflated_1k.size()) + 1;
             },
             deflated_1k),
         "too large for its data: declared 1000 × " +
             std::to_string(rows_within(deflated_1k.size()) + 1) + ", " +
             std::to_string(deflated_1k.size()) + " bytes of data"},
        {"one row past the bound, with alpha",
         with(
             [&](QntFields& f) {
                 f.width = 1000;
                 // Both blocks are the same stream of n bytes, so the bound is worked out from 2 *
                 // n; counting the pixel block alone would give a different limit.
                 f.height = rows_within(2 * n) + 1;
             },
             colour, colour),
         "too large for its data: declared 1000 × " + std::to_string(rows_within(2 * n) + 1) +
             ", " + std::to_string(2 * n) + " bytes of data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.want.empty());
        EXPECT_EQ(test::ErrorMessageOf([&] { ReadQntInfo(c.file); }), c.want);
        Bitmap bitmap;
        EXPECT_EQ(test::ErrorMessageOf([&] { DecodeQnt(c.file, bitmap); }), c.want);
        // A refusal must come before the output is given a size, so the caller's bitmap is still
        // empty after the throw.
        EXPECT_TRUE(bitmap.empty());
    }
    EXPECT_FALSE(IsQnt(no_magic));
    EXPECT_FALSE(IsQnt(Hex("51 4E 54")));
}

// Right at the bound the picture is taken (the alpha block's bytes counting with the pixel
// block's): what the data holds is decoded, the rest is damage.
TEST(QntDecoder, SizeAtTheBoundIsDecoded) {
    const Bytes colour = Deflate(Bytes(5000, 7), 1000);
    const Bytes alpha = Deflate(Bytes(3000, 9));
    struct Case {
        const char* name;
        Bytes alpha;
    };
    const Case cases[] = {{"colour only", {}}, {"colour and alpha", alpha}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t stored = colour.size() + c.alpha.size();
        // The same formula as `rows_within` in the refusal test, without the extra row; the two
        // tests hold the limit from both sides and have to change together.
        const auto height = static_cast<std::uint32_t>(1032 * stored / 1000 + 1);
        const Bytes file = MakeQnt({.width = 1000, .height = height}, colour, c.alpha);
        Bitmap bitmap;
        // Damage is certain at this size: even a single row would need 3 planes of 1000 x 2 bytes,
        // 6000 in all, and the colour stream inflates to 5000.
        EXPECT_EQ(DecodeQnt(file, bitmap), DecodeStatus::Damaged);
        EXPECT_EQ(bitmap.height, static_cast<int>(height));
        EXPECT_EQ(bitmap.bits, c.alpha.empty() ? 24 : 32);
    }
}

// A stream that stops before its plane is full leaves the rest of the plane's differences 0:
// the picture is the one whose planes hold what was inflated and zeros after, reported as
// damaged. Inflated bytes past a plane and bytes past the blocks are ignored.
TEST(QntDecoder, DamagedStreamsKeepWhatTheyInflated) {
    const int w = 9, h = 7;
    const Bitmap picture = test::DrawTrue(w, h, 32, [](int x, int y) {
        const std::uint32_t n = test::Noise(x, y, 3);
        return test::Rgba{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(x * 20 + y),
                          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 24)};
    });
    const Bytes written = EncodeQnt(picture);
    const Bytes planes = test::Inflate(test::BlocksOf(written).pixels);
    const Bytes alpha = test::Inflate(test::BlocksOf(written).alpha);
    // 9 x 7 is padded to 10 x 8. The alpha the encoder wrote has 80 bytes too, though the decoder
    // needs only 7 rows of 10, so the case with 60 alpha bytes is one row short.
    const std::size_t plane_size = 10 * 8;
    ASSERT_EQ(planes.size(), 3 * plane_size);

    // Keeps the full length, since the reference decoder is given whole planes. With n = 80 + 37 =
    // 117, the blue plane stays whole, green keeps 37 bytes, and the rest of green and all of red
    // are 0.
    auto prefix = [](const Bytes& bytes, std::size_t n) {
        Bytes out(bytes.size(), 0);
        std::copy_n(bytes.begin(), n, out.begin());
        return out;
    };
    // The stream of the first `n` bytes, cut right after them.
    auto cut = [](const Bytes& bytes, std::size_t n) {
        // `flushed` receives the length of the stream up to the flush after `n` bytes. Cutting
        // there also drops the end of the stream and its check value, while everything before the
        // cut can still be inflated.
        std::size_t flushed = 0;
        Bytes stream = Deflate(bytes, n, &flushed);
        stream.resize(flushed);
        return stream;
    };
    // The stream of the first `n` bytes, then a block of the reserved type.
    auto corrupt = [&](const Bytes& bytes, std::size_t n) {
        Bytes stream = cut(bytes, n);
        // The low three bits of 07 are 111: the final-block flag, then type 3, which deflate
        // reserves. They are read as a block header only because the cut stream ends on a byte
        // boundary.
        stream.insert(stream.end(), {0x07, 0x12, 0x34, 0x56});
        return stream;
    };
    auto bad_check = [](const Bytes& bytes) {
        Bytes stream = Deflate(bytes);
        // The last byte belongs to the Adler-32 value that ends a zlib stream. The data itself
        // inflates in full, so the case expects the complete planes together with a Damaged
        // status.
        stream.back() ^= 0x01;
        return stream;
    };
    Bytes longer = planes;
    longer.insert(longer.end(), 500, 0x5A);
    const Bytes colour = Deflate(planes), alpha_stream = Deflate(alpha);
    // The colour cut inside the green plane, the alpha inside its fourth row.
    const std::size_t colour_at = plane_size + 37, alpha_at = 3 * 10 + 4;

    struct Case {
        const char* name;
        Bytes colour, alpha;           // the blocks
        Bytes want_planes, want_alpha; // what the decoder must take them for
        DecodeStatus want_status;
        DecodeStatus want_24; // at 24 bits, which leave the alpha block alone
        Bytes trailer = {};
    };
    const Case cases[] = {
        {"colour cut", cut(planes, colour_at), alpha_stream, prefix(planes, colour_at), alpha,
         DecodeStatus::Damaged, DecodeStatus::Damaged},
        {"colour cut before any byte", cut(planes, 0), alpha_stream, prefix(planes, 0), alpha,
         DecodeStatus::Damaged, DecodeStatus::Damaged},
        {"colour corrupt further on", corrupt(planes, colour_at), alpha_stream,
         prefix(planes, colour_at), alpha, DecodeStatus::Damaged, DecodeStatus::Damaged},
        {"colour inflates to too little", Deflate(Bytes(planes.begin(), planes.end() - 5)),
         alpha_stream, prefix(planes, planes.size() - 5), alpha, DecodeStatus::Damaged,
         DecodeStatus::Damaged},
        {"colour check value wrong", bad_check(planes), alpha_stream, planes, alpha,
         DecodeStatus::Damaged, DecodeStatus::Damaged},
        {"alpha cut", colour, cut(alpha, alpha_at), planes, prefix(alpha, alpha_at),
         DecodeStatus::Damaged, DecodeStatus::Complete},
        {"alpha corrupt further on", colour, corrupt(alpha, alpha_at), planes,
         prefix(alpha, alpha_at), DecodeStatus::Damaged, DecodeStatus::Complete},
        {"alpha shorter than h rows", colour, Deflate(Bytes(alpha.begin(), alpha.begin() + 60)),
         planes, prefix(alpha, 60), DecodeStatus::Damaged, DecodeStatus::Complete},
        {"colour inflates to more than its planes", Deflate(longer), alpha_stream, planes, alpha,
         DecodeStatus::Complete, DecodeStatus::Complete},
        {"bytes past the blocks", colour, alpha_stream, planes, alpha, DecodeStatus::Complete,
         DecodeStatus::Complete, Bytes(300, 0xAB)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = MakeQnt({.width = w, .height = h}, c.colour, c.alpha);
        // Appended after the file is built, so the sizes in the header do not count these bytes.
        file.insert(file.end(), c.trailer.begin(), c.trailer.end());
        Bitmap bitmap;
        ASSERT_EQ(DecodeQnt(file, bitmap), c.want_status);
        const Bitmap want = test::ReferenceDecodeQnt(c.want_planes, c.want_alpha, w, h);
        EXPECT_EQ(bitmap, want);
        // Where nothing was lost, the result must also be the source picture; agreement with the
        // reference alone would not show an error that both share.
        if (c.want_status == DecodeStatus::Complete) {
            EXPECT_EQ(bitmap, picture);
        }
        const QntInfo info = InfoOrFail(file);
        Bytes rows(static_cast<std::size_t>(w) * h * 3);
        EXPECT_EQ(DecodeQntRows(file, info, 24, rows.data(), w * 3), c.want_24);
        Bytes want_rows;
        // Each case has an alpha block, so `want` has 4 bytes per pixel; copying 3 of every 4
        // leaves the alpha out. The colours must match even where the alpha stream is damaged,
        // because 24-bit rows do not depend on it.
        for (std::size_t i = 0; i < want.pixels.size(); i += 4)
            want_rows.insert(want_rows.end(), want.pixels.begin() + i, want.pixels.begin() + i + 3);
        EXPECT_EQ(rows, want_rows);
    }
}

// The two QNT pictures of FIXQA.ALD, written by an independent encoder, read out of the archive:
// exactly the pixels of their reference PNGs, and the header facts of the manifest.
TEST(QntDecoder, FixturePicturesMatchTheirReferences) {
    const std::string archive_path = "archives/FIXQA.ALD";
    TUnAld archive(test::FixturePath(archive_path));
    int checked = 0;
    for (const auto& archive_info : test::Manifest()["archives"]) {
        if (archive_info["path"] != archive_path)
            continue;
        for (const auto& entry : archive_info["entries"]) {
            ASSERT_EQ(entry["type"], "qnt");
            const auto& image = entry["image"];
            SCOPED_TRACE(entry["name"].get<std::string>());
            // EntryName and ReadEntry take no index and work on the selected entry, so the
            // selection has to come first.
            archive.SelectEntry(entry["index"].get<int>());
            ASSERT_EQ(Cp932ToEscapedUtf8(archive.EntryName()), entry["name"].get<std::string>());
            const Bytes data = archive.ReadEntry();
            // The name and the hash are checked before decoding, so an entry read wrongly from the
            // archive fails here and is not mistaken for a decoder fault.
            ASSERT_EQ(test::Sha256Hex(data), entry["sha256"].get<std::string>());
            const Bitmap reference = ReadPng(
                test::ReadFileBytes(test::FixturePath(image["reference_png"].get<std::string>())));

            Bitmap bitmap;
            QntInfo info;
            ASSERT_EQ(DecodeQnt(data, bitmap, &info), DecodeStatus::Complete);
            EXPECT_EQ(info.version, image["qnt_version"].get<int>());
            EXPECT_EQ(info.x, image["offset"][0].get<int>());
            EXPECT_EQ(info.y, image["offset"][1].get<int>());
            EXPECT_EQ(info.has_alpha(), image["has_alpha"].get<bool>());
            EXPECT_EQ(bitmap.width, image["width"].get<int>());
            EXPECT_EQ(bitmap.height, image["height"].get<int>());
            EXPECT_EQ(bitmap.bits, image["has_alpha"].get<bool>() ? 32 : 24);
            // Compares RGBA bytes and not the Bitmap objects, so the depth ReadPng returns for the
            // reference does not have to equal the decoder's.
            EXPECT_EQ(test::BitmapRgba(bitmap), test::BitmapRgba(reference));
            EXPECT_EQ(test::Sha256Hex(test::BitmapRgba(bitmap)),
                      image["rgba_sha256"].get<std::string>());
            ++checked;
        }
    }
    // Without this count, a manifest whose archive path did not match would skip the loop body and
    // the test would pass with nothing decoded.
    EXPECT_EQ(checked, 2);
}

} // namespace
} // namespace tessaly
