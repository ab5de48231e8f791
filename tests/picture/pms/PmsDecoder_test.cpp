/*
 * Runs DecodePms on small files whose bytes are known, and checks the status, the pixels and the
 * PictureInfo it fills in. The 16-bit cases vary the alpha plane, the output depth and the point
 * where the data ends; the 8-bit cases move the palette and the pixels around in the file. The
 * last test uses DecodePms as its reference: DecodePms16Rows must write the same rows and return
 * the same status when it fills a caller's buffer from the bottom up.
 */
#include "base/ByteReader.h"
#include "picture/EncodeOptions.h"
#include "picture/pms/Pms16Coding.h"
#include "picture/pms/Pms16Encoder.h"
#include "picture/pms/PmsDecoder.h"
#include "support/TestData.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace tessaly {
namespace {

using test::Hex;
using Bytes = std::vector<std::uint8_t>;

// The complete 16-bit file with an alpha plane: 2 x 1 pixels, red then blue at alpha 128.
Bytes AlphaFile() {
    // The width is at 0x18, the height at 0x1C, the colour offset 0x30 at 0x20 and the alpha
    // offset 0x34 at 0x24. Colours are little-endian RGB565: 00 F8 is 0xF800, red, and 1F 00 is
    // 0x001F, blue. The alpha plane is coded like 8-bit pixels: F8 FF is an escaped 255, and 80 is
    // a literal 128.
    return Hex("50 4D 01 00 30 00 10 08 00 00 FF FF 00 00 00 00 "
               "00 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00 "
               "30 00 00 00 34 00 00 00 00 00 00 00 00 00 00 00 "
               "00 F8 1F 00 F8 FF 80");
}

TEST(PmsDecoder, SixteenBitFileWithAlphaThreeWays) {
    struct Case {
        const char* name;
        std::uint8_t aux_offset;
        int bits;
        Bytes want_pixels; // in memory order
        bool want_alpha;
    };
    // Pixels are stored as blue, green, red and then alpha. has_alpha tells what the file holds,
    // not what was output, so it stays true for 24 bits.
    const Case cases[] = {
        {"as given", 0x34, 32, Hex("00 00 FF FF  FF 00 00 80"), true},
        {"aux offset 0: opaque", 0x00, 32, Hex("00 00 FF FF  FF 00 00 FF"), false},
        {"24-bit output", 0x34, 24, Hex("00 00 FF  FF 00 00"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = AlphaFile();
        // One byte is enough to set the field, because the other three bytes of the offset are
        // zero in AlphaFile.
        file[0x24] = c.aux_offset;
        Bitmap bitmap;
        PictureInfo info;
        ASSERT_EQ(DecodePms(file, bitmap, &info, c.bits), DecodeStatus::Complete);
        EXPECT_EQ(bitmap.bits, c.bits);
        EXPECT_EQ(bitmap.width, 2);
        EXPECT_EQ(bitmap.height, 1);
        EXPECT_EQ(bitmap.pixels, c.want_pixels);
        EXPECT_EQ(info.format, PictureFormat::Pms16);
        EXPECT_EQ(info.has_alpha, c.want_alpha);
    }
}

// An 8-bit `PM` file of the given version with the palette and pixels placed where asked.
Bytes Pms8File(int version, std::uint32_t palette_at, std::uint32_t data_at, const Bytes& stream,
               int width, int height) {
    const std::size_t header = version == 1 ? 0x30 : 0x40;
    // The file reaches to the end of whichever part lies last, and gaps stay zero. The caller must
    // keep the parts apart: the stream is copied in last and would overwrite header or palette
    // bytes.
    Bytes file(std::max<std::size_t>({header, palette_at + 768, data_at + stream.size()}), 0);
    file[0] = 'P';
    file[1] = 'M';
    file[2] = static_cast<std::uint8_t>(version);
    file[4] = static_cast<std::uint8_t>(header);
    file[6] = 8;
    put_u32(&file[0x10], 5);
    put_u32(&file[0x14], 7);
    put_u32(&file[0x18], static_cast<std::uint32_t>(width));
    put_u32(&file[0x1C], static_cast<std::uint32_t>(height));
    put_u32(&file[0x20], data_at);
    put_u32(&file[0x24], palette_at);
    // Red rises while green falls and blue stays at 9, so entry 1 is {1, 254, 9}. An offset that
    // is wrong by even one byte gives other colours.
    for (int i = 0; i < 256; ++i) {
        file[palette_at + 3 * i] = static_cast<std::uint8_t>(i);
        file[palette_at + 3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        file[palette_at + 3 * i + 2] = 9;
    }
    std::copy(stream.begin(), stream.end(), file.begin() + data_at);
    return file;
}

TEST(PmsDecoder, EightBitFilesFollowTheHeaderOffsets) {
    struct Case {
        const char* name;
        int version;
        std::uint32_t palette_at, data_at;
    };
    // The palette takes 768 (0x300) bytes, so 0x30 leads to 0x330 and 0x40 to 0x340. In the third
    // case the 9-byte stream fits in the 16 bytes between the header and the palette.
    const Case cases[] = {
        {"version 1 as written: palette after the header", 1, 0x30, 0x330},
        {"version 2: 64-byte header", 2, 0x40, 0x340},
        {"pixels before the palette", 1, 0x40, 0x30},
        {"version 2 with a gap", 2, 0x100, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file =
            Pms8File(c.version, c.palette_at, c.data_at, Hex("01 FD 00 07  F8 FE FF 00 09"), 5, 2);
        Bitmap bitmap;
        PictureInfo info;
        ASSERT_EQ(DecodePms(file, bitmap, &info), DecodeStatus::Complete);
        EXPECT_EQ(bitmap.bits, 8);
        // The first row is a literal 01 and a run of four 07. The second is an escaped FE, three
        // pixels copied from columns 1 to 3 above, and a literal 09.
        EXPECT_EQ(bitmap.pixels, Hex("01 07 07 07 07  FE 07 07 07 09"));
        EXPECT_EQ(bitmap.palette[1], (PaletteEntry{1, 254, 9}));
        EXPECT_EQ(bitmap.palette[254], (PaletteEntry{254, 1, 9}));
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.x, 5);
        EXPECT_EQ(info.y, 7);
    }
}

TEST(PmsDecoder, DamagedSixteenBitPicturesKeepWhatWasDecoded) {
    struct Case {
        const char* name;
        Bytes file;
        Bytes want_pixels;
    };
    // Alpha "80 40" at 0x30, then the colour data, which ends after its first pixel.
    Bytes short_colour = AlphaFile();
    // Puts the alpha plane before the colours, so that cutting the end of the file damages the
    // colours and leaves the alpha plane whole.
    short_colour.resize(0x34);
    put_u32(&short_colour[0x20], 0x32);
    put_u32(&short_colour[0x24], 0x30);
    short_colour[0x30] = 0x80;
    short_colour[0x31] = 0x40;
    short_colour[0x32] = 0x00;
    short_colour[0x33] = 0xF8;
    Bytes short_alpha = AlphaFile();
    short_alpha.resize(0x36); // alpha plane ends after its first pixel
    // The two kinds of damage differ: without its alpha the second pixel keeps its blue and gets
    // alpha 0, but without its colour it is zero throughout, even though its alpha 0x40 was there
    // to read.
    const Case cases[] = {
        {"alpha plane ends early: the rest transparent", short_alpha,
         Hex("00 00 FF FF  FF 00 00 00")},
        {"colour ends early: the rest all zero", short_colour, Hex("00 00 FF 80  00 00 00 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        ASSERT_EQ(DecodePms(c.file, bitmap), DecodeStatus::Damaged);
        EXPECT_EQ(bitmap.pixels, c.want_pixels);
    }
}

// Rows held by the caller: every byte of every row is written, whatever it held, and nothing
// around them; bottom-up rows give the same picture upside down.
TEST(PmsDecoder, SixteenBitRowsIntoTheCallersBuffer) {
    Bitmap picture;
    picture.reset(5, 4, 32);
    // Steps one pixel of four bytes at a time, so i runs from 0 to 76 and the alphas from 100 to
    // 176. The odd multiplier gives all 20 pixels different RGB565 values.
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
        // Colours RGB565 holds exactly, one alpha each.
        const Rgb888 c = Rgb565ToRgb888(static_cast<std::uint16_t>(i * 40503u));
        picture.pixels[i] = c.b;
        picture.pixels[i + 1] = c.g;
        picture.pixels[i + 2] = c.r;
        picture.pixels[i + 3] = static_cast<std::uint8_t>(100 + i);
    }
    EncodeOptions options;
    options.alpha = AlphaPlane::kAlways;
    const Bytes file = EncodePms16(picture, options);
    const auto header = ReadPmsHeader(file);
    ASSERT_TRUE(header);
    Bytes broken_colour = file;
    broken_colour[header->data_offset + 12] = 0xFF; // a row copy from row 0, or past the row end
    broken_colour[header->data_offset + 13] = 0xFF;
    // The alpha plane is at the end of the file, so losing three bytes damages it and leaves the
    // colours whole.
    const Bytes cut_alpha(file.begin(), file.end() - 3);
    const struct {
        Bytes bytes;
        DecodeStatus want_status;
    } cases[] = {{file, DecodeStatus::Complete},
                 {broken_colour, DecodeStatus::Damaged},
                 {cut_alpha, DecodeStatus::Damaged}};
    // The binding must be a reference: the check below recognises the cut alpha case by the
    // address of its bytes, and a copy would never match.
    for (const auto& [bytes, want_status] : cases) {
        for (const int bits : {32, 24}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << bytes.size() << " bytes");
            Bitmap want;
            const DecodeStatus status = DecodePms(bytes, want, nullptr, bits);
            // 24 bits leave the alpha plane out, and its damage with it.
            EXPECT_EQ(status, bits == 24 && &bytes == &cases[2].bytes ? DecodeStatus::Complete
                                                                      : want_status);
            const std::size_t row = want.stride();
            // Bottom-up between two guards.
            Bytes buffer(4 + 4 * row + 4, 0xEE);
            // The pointer is to picture row 0, which is the last row in the buffer, and the
            // negative stride steps back until row 3 ends up right after the first guard.
            EXPECT_EQ(DecodePms16Rows(bytes, *header, bits, buffer.data() + 4 + 3 * row,
                                      -static_cast<std::ptrdiff_t>(row)),
                      status);
            // Filled with the same 0xEE and then given the reference rows in reverse order, so
            // comparing whole buffers checks the guards as well as the pixels.
            Bytes want_buffer(buffer.size(), 0xEE);
            for (int y = 0; y < 4; ++y)
                std::copy_n(want.row(y), row, want_buffer.begin() + 4 + (3 - y) * row);
            EXPECT_EQ(buffer, want_buffer);
        }
    }
}

} // namespace
} // namespace tessaly
