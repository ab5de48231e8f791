/*
 * Runs small hand-made picture files through DecodePicture and compares status, pixels and
 * recognised format. The head builders return zero-filled headers with just the needed fields set,
 * and Concat puts the encoded data behind them, so each case spells out only the bytes it is
 * about. Fixed cases pin the exact result of damage and of odd but valid commands; two tests cover
 * how the list of accepted formats steers the choice; the last one damages good files at random
 * and checks only the buffer size.
 */
#include "base/ByteReader.h"
#include "picture/PictureDecoder.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace tessaly {
namespace {

using test::Hex;
using Bytes = std::vector<std::uint8_t>;

Bytes Concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The box starts at (0,0) and its end is exclusive, with x counted in columns of 8 pixels:
// VspHead(2, 1) is a picture of 16 x 1. Each size is stored in a single byte, so it must stay
// below 256. The encoded data begins right behind these 0x3A bytes.
Bytes VspHead(int cols, int rows) {
    Bytes file(0x3A, 0);
    file[4] = static_cast<std::uint8_t>(cols);
    file[6] = static_cast<std::uint8_t>(rows);
    return file;
}

// The box is inclusive and in pixels, hence the minus one: LegacyHead(6, 1) stores 5 and 0. The 1
// in byte 8 keeps the file from being read as a VSP. The header and the palette of 256 x 3 bytes
// end at 0x320, where the data begins.
Bytes LegacyHead(int width, int height) {
    Bytes file(0x320, 0);
    put_u16(&file[4], static_cast<std::uint16_t>(width - 1));
    put_u16(&file[6], static_cast<std::uint16_t>(height - 1));
    file[8] = 1;
    return file;
}

// What aux_at means depends on the depth: at 8 bits it is the palette's offset, at 16 bits that of
// the alpha plane, with 0 for none. Offsets are stored unchecked, so that cases can point beyond
// the end.
Bytes PmHead(int depth, int width, int height, std::uint32_t data_at, std::uint32_t aux_at) {
    Bytes file(0x30, 0);
    file[0] = 'P';
    file[1] = 'M';
    file[2] = 1;
    file[4] = 0x30;
    file[6] = static_cast<std::uint8_t>(depth);
    put_u32(&file[0x18], static_cast<std::uint32_t>(width));
    put_u32(&file[0x1C], static_cast<std::uint32_t>(height));
    put_u32(&file[0x20], data_at);
    put_u32(&file[0x24], aux_at);
    // Makes room for the palette behind the header: 0x30 + 768 is 0x330, the data offset that the
    // 8-bit cases pass.
    if (depth == 8)
        file.resize(0x30 + 768, 0);
    return file;
}

// Malformed input, each with the outcome of the damaged-data rule: a fault stops the decoding,
// the picture so far stands and the rest is 0; offsets out of range refuse the picture.
TEST(PictureDecoder, MalformedInput) {
    struct Case {
        const char* name;
        Bytes file;
        DecodeStatus want;
        Bytes want_pixels; // empty: not checked
    };
    // In a VSP each column is coded plane by plane, and a count byte of 0 stands for one row. In
    // the 0x04 case, column 0 is "00 00", "FF", "00 00", "00 00": only plane 1 is set, so its
    // pixels are 2. In column 1, "04 00" fills plane 0 from plane 1 of column 0 and "00 00"
    // repeats plane 1, so both bits are set and the pixels are 3. In the byte-coded formats "FF
    // 00" copies three pixels from the row above, which on row 0 are zeros, so "FF 00 09" fills a
    // row of four.
    const Case cases[] = {
        {"VSP truncated mid-command", Concat(VspHead(1, 2), Hex("01 01")), DecodeStatus::Damaged,
         Bytes(16, 0)},
        {"VSP run past the column height", Concat(VspHead(1, 2), Hex("01 02 FF")),
         DecodeStatus::Damaged, Bytes(16, 0)},
        {"VSP pair run with one row left", Concat(VspHead(1, 3), Hex("FF FF 02 00 01 01")),
         DecodeStatus::Damaged, Concat(Bytes(16, 1), Bytes(8, 0))},
        {"VSP second column breaks off, first stands",
         Concat(VspHead(2, 1), Hex("FF 00 00 00 00 00 00  80")), DecodeStatus::Damaged,
         Hex("01 01 01 01 01 01 01 01  01 00 00 00 00 00 00 00")},
        {"VSP 0x03 on its own plane takes the previous column",
         Concat(VspHead(2, 1), Hex("FF 00 00 00 00 00 00  03 00 00 00 00 00 00 00")),
         DecodeStatus::Complete, Bytes(16, 1)},
        {"VSP 0x04 from a later plane takes the previous column",
         Concat(VspHead(2, 1), Hex("00 00 FF 00 00 00 00  04 00 00 00 00 00 00 00")),
         DecodeStatus::Complete, Concat(Bytes(8, 2), Bytes(8, 3))},
        {"VSP 0x00 in column 0 copies zeros", Concat(VspHead(1, 1), Hex("00 00 00 00 00 00 00 00")),
         DecodeStatus::Complete, Bytes(8, 0)},
        {"VSP trailing padding", Concat(VspHead(1, 1), Hex("FF 00 00 00 00 00 00 00 00 00")),
         DecodeStatus::Complete, Bytes(8, 1)},
        {"legacy truncated mid-command", Concat(LegacyHead(6, 1), Hex("01 FC 00")),
         DecodeStatus::Damaged, Hex("01 00 00 00 00 00")},
        {"legacy run past the row end", Concat(LegacyHead(3, 1), Hex("FD 00 05")),
         DecodeStatus::Damaged, Hex("00 00 00")},
        {"legacy 0xFF on row 0 copies zeros", Concat(LegacyHead(4, 1), Hex("FF 00 09")),
         DecodeStatus::Complete, Hex("00 00 00 09")},
        {"legacy trailing padding", Concat(LegacyHead(2, 1), Hex("01 02 00 00 00 00")),
         DecodeStatus::Complete, Hex("01 02")},
        {"PM 8-bit 0xFF on row 0", Concat(PmHead(8, 4, 1, 0x330, 0x30), Hex("FF 00 09")),
         DecodeStatus::Complete, Hex("00 00 00 09")},
        {"PM 8-bit truncated mid-command", Concat(PmHead(8, 6, 1, 0x330, 0x30), Hex("05 FD")),
         DecodeStatus::Damaged, Hex("05 00 00 00 00 00")},
        {"PM 16-bit 0xFB at x = 0", Concat(PmHead(16, 1, 2, 0x30, 0), Hex("1F 00 FB")),
         DecodeStatus::Complete, Hex("FF 00 00 FF  00 00 00 FF")},
        {"PM 16-bit run past the row end", Concat(PmHead(16, 2, 1, 0x30, 0), Hex("FD 00 1F 00")),
         DecodeStatus::Damaged, Bytes(8, 0)},
        {"PM 16-bit alpha run past the row end",
         Concat(PmHead(16, 2, 1, 0x30, 0x34), Hex("1F 00 1F 00 FD 00 80")), DecodeStatus::Damaged,
         Hex("FF 00 00 00  FF 00 00 00")},
        {"PM data offset beyond the end",
         Concat(PmHead(16, 1, 1, 0x40, 0), Hex("1F 00")),
         DecodeStatus::Refused,
         {}},
        {"PM alpha offset beyond the end",
         Concat(PmHead(16, 1, 1, 0x30, 0x40), Hex("1F 00")),
         DecodeStatus::Refused,
         {}},
        {"PM palette offset beyond the end",
         Concat(PmHead(8, 1, 1, 0x330, 0x400), Hex("01")),
         DecodeStatus::Refused,
         {}},
        {"PM trailing padding", Concat(PmHead(16, 1, 1, 0x30, 0), Hex("1F 00 00 00 00")),
         DecodeStatus::Complete, Hex("FF 00 00 FF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        ASSERT_EQ(DecodePicture(c.file, bitmap), c.want);
        // A refused file must leave the bitmap empty, so there are no pixels to compare; a damaged
        // one goes on to the pixel check.
        if (c.want == DecodeStatus::Refused) {
            EXPECT_TRUE(bitmap.empty());
            continue;
        }
        if (!c.want_pixels.empty()) {
            EXPECT_EQ(bitmap.pixels, c.want_pixels);
        }
    }
}

TEST(PictureDecoder, VspThatBreaksOffButReadsAsLegacyIsTakenAsLegacy) {
    // Byte 8 is 0 and the box (0,0)-(1,1) reads as a VSP of 8 x 1 and as a legacy PMS of
    // 2 x 2. As VSP, the bytes at 0x3A (inside the legacy palette) are a run past the column.
    Bytes file(0x320, 0);
    file[4] = 1;
    file[6] = 1;
    // Palette entries take 3 bytes from 0x20 on, so this is the red of entry 4, the one colour the
    // pixels use. The bytes set at 0x3A and 0x3B fall into entries 8 and 9 and leave it alone.
    file[0x20 + 3 * 4] = 0x44;
    file[0x3A] = 0x01;
    file[0x3B] = 0x05;
    for (auto b : Hex("04 04 04 04"))
        file.push_back(b);
    Bitmap bitmap;
    PictureInfo info;
    ASSERT_EQ(DecodePicture(file, bitmap, &info), DecodeStatus::Complete);
    EXPECT_EQ(info.format, PictureFormat::LegacyPms);
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 2);
    EXPECT_EQ(bitmap.pixels, Hex("04 04 04 04"));
    EXPECT_EQ(bitmap.palette[4], (PaletteEntry{0x44, 0, 0}));

    // Not when the legacy PMS is not among the formats taken: then it is a damaged VSP.
    Bitmap vsp;
    PictureInfo vsp_info;
    ASSERT_EQ(DecodePicture(file, vsp, &vsp_info, {.formats = {PictureFormat::Vsp}}),
              DecodeStatus::Damaged);
    EXPECT_EQ(vsp_info.format, PictureFormat::Vsp);
    EXPECT_EQ(vsp.width, 8);
    EXPECT_EQ(vsp.height, 1);
}

TEST(PictureDecoder, ThePmsPlugInFamilyRefusesVspAndLegacy) {
    Bitmap bitmap;
    // The legacy file below is a whole 1 x 1 picture, so its refusal comes from this list and not
    // from damage. The PM file then shows that the same options still let a listed format through.
    const PictureDecodeOptions pm_only{.formats = {PictureFormat::Pms, PictureFormat::Pms16}};
    EXPECT_EQ(DecodePicture(Concat(VspHead(1, 1), Hex("FF 00 00 00")), bitmap, nullptr, pm_only),
              DecodeStatus::Refused);
    EXPECT_EQ(DecodePicture(Concat(LegacyHead(1, 1), Hex("01")), bitmap, nullptr, pm_only),
              DecodeStatus::Refused);
    EXPECT_EQ(
        DecodePicture(Concat(PmHead(16, 1, 1, 0x30, 0), Hex("1F 00")), bitmap, nullptr, pm_only),
        DecodeStatus::Complete);
}

// Random damage to valid pictures of every kind: whatever comes out, no decoder reads or writes
// outside its buffers (run under the sanitizers) and a decoded picture has its full size.
TEST(PictureDecoder, RandomlyDamagedPicturesNeverBreakTheBounds) {
    const Bytes seeds[] = {
        Concat(VspHead(2, 4), Hex("02 01 80 01 01 03 00 01 03 00 01 03 00 00 03 01 03 FF 01 03 00 "
                                  "01 03 00")),
        Concat(LegacyHead(3, 4), Hex("01 02 03 04 05 06 FE 00 FF 00")),
        Concat(PmHead(8, 3, 4, 0x330, 0x30), Hex("01 02 03 04 05 06 FE 00 FF 00")),
        Concat(PmHead(16, 3, 2, 0x30, 0x3A), Hex("01 00 02 00 03 00 FA FB FB FD 00 80")),
    };
    // The fixed seed gives the same sequence of damaged files on each run, so a failure can be
    // repeated.
    std::mt19937 random(12345);
    for (const Bytes& seed : seeds) {
        for (int round = 0; round < 2000; ++round) {
            Bytes file = seed;
            // One to four bytes are overwritten; two hits may fall on the same byte, or write the
            // value already there.
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i)
                file[random() % file.size()] = static_cast<std::uint8_t>(random());
            // About one file in four is also cut, to between 0 and size - 1 bytes. The remainder
            // needs a non-empty file, which holds because each round starts from a fresh copy of
            // the seed.
            if (random() % 4 == 0)
                file.resize(random() % file.size());
            Bitmap bitmap;
            const DecodeStatus status = DecodePicture(file, bitmap);
            if (Decoded(status)) {
                ASSERT_EQ(bitmap.pixels.size(),
                          bitmap.stride() * static_cast<std::size_t>(bitmap.height));
            }
        }
    }
}

} // namespace
} // namespace tessaly
