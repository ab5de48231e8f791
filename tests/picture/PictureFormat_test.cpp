// The picture-format table: each row's names and settings, its recogniser against every
// format's files, its decoder, encoder and header reader together, and the row decoding.
#include "picture/PictureDecoder.h"
#include "picture/PictureFormat.h"
#include "support/ImageFiles.h"
#include "support/QntBuilder.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 16 colours that every format holds exactly: red and blue 0 or 255 (on the RGB565 and the
// 4-bit levels), green 0, 85, 170 or 255 (on both as well). 16 pixels wide for the VSP columns.
Bitmap SixteenColours() {
    Bitmap bitmap = test::Draw8(16, 5, [](int x, int y) { return (x / 2 + 3 * y) % 16; });
    for (std::uint8_t i = 0; i < 16; ++i)
        bitmap.palette[i] = {static_cast<std::uint8_t>(i & 1 ? 255 : 0),
                             static_cast<std::uint8_t>(85 * ((i >> 1) & 3)),
                             static_cast<std::uint8_t>(i & 8 ? 255 : 0)};
    return bitmap;
}

// The header settings every row is written with; each encoder keeps those its format has.
EncodeOptions Settings() {
    EncodeOptions options;
    options.x = 8;
    options.y = 4;
    options.bank = 3;
    options.mask = 0x00F0;
    return options;
}

// What a row's own file holds: its format, where the row sits in the table, and the settings
// its header keeps.
TEST(PictureFormat, EveryRowNamesItsFormatAndItsSettings) {
    struct Case {
        PictureFormat format;
        const char* name;
        const char* extension;
        bool in_archives;
        bool has_position;
        bool has_bank;
        PaletteMask mask;
    };
    const Case cases[] = {
        {PictureFormat::Png, "png", ".PNG", false, true, false, PaletteMask::kNone},
        {PictureFormat::Bmp, "bmp", ".BMP", false, false, false, PaletteMask::kNone},
        {PictureFormat::Pms, "pms", ".PMS", true, true, false, PaletteMask::kSetLoads},
        {PictureFormat::Pms16, "pms16", ".PMS", true, true, false, PaletteMask::kSetLoads},
        {PictureFormat::LegacyPms, "pms-legacy", ".VSP", true, true, false, PaletteMask::kSetSkips},
        {PictureFormat::Vsp, "vsp", ".VSP", true, true, true, PaletteMask::kNone},
        {PictureFormat::Qnt, "qnt", ".QNT", true, true, false, PaletteMask::kNone},
    };
    ASSERT_EQ(PictureCodecs().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const PictureCodec& codec = CodecOf(c.format);
        EXPECT_EQ(&PictureCodecs()[i], &codec) << "the table runs in the order of the enum";
        EXPECT_EQ(codec.format, c.format);
        EXPECT_STREQ(codec.name, c.name);
        EXPECT_STREQ(codec.extension, c.extension);
        EXPECT_EQ(CodecNamed(c.name), &codec);
        EXPECT_EQ(codec.in_archives, c.in_archives);
        EXPECT_EQ(ArchivePictureFormats().Contains(c.format), c.in_archives);
        EXPECT_TRUE(AllPictureFormats().Contains(c.format));
        EXPECT_EQ(codec.has_position, c.has_position);
        EXPECT_EQ(codec.has_bank, c.has_bank);
        EXPECT_EQ(codec.mask, c.mask);
        EXPECT_NE(codec.detect, nullptr);
        EXPECT_NE(codec.decode, nullptr);
        EXPECT_NE(codec.encode, nullptr);
        EXPECT_NE(codec.info, nullptr);
    }
}

TEST(PictureFormat, NamesOutsideTheTableFindNoRow) {
    for (const char* name : {"gif", "", "PNG", "Vsp", "pms ", "pms-", "pms8", "legacy", ".PNG"})
        EXPECT_EQ(CodecNamed(name), nullptr) << "'" << name << "'";
}

// Each row's encoder writes a file that its own recogniser takes and no other row's does, that
// its header reader describes with the settings it keeps, and that its decoder gives back.
TEST(PictureFormat, EachRowRecognisesWhatItWritesAndNoOtherRowDoes) {
    const Bitmap picture = SixteenColours();
    const EncodeOptions settings = Settings();
    for (const PictureCodec& codec : PictureCodecs()) {
        SCOPED_TRACE(codec.name);
        const Bytes file = codec.encode(picture, settings);
        EXPECT_EQ(DetectPictureCodec(file), &codec);
        for (const PictureCodec& other : PictureCodecs()) {
            if (&other != &codec) {
                EXPECT_FALSE(other.detect(file)) << other.name << " takes it too";
            }
        }

        const std::optional<PictureInfo> info = codec.info(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->format, codec.format);
        EXPECT_EQ(info->width, picture.width);
        EXPECT_EQ(info->height, picture.height);
        EXPECT_EQ(info->x, codec.has_position ? settings.x : 0);
        EXPECT_EQ(info->y, codec.has_position ? settings.y : 0);
        EXPECT_EQ(info->bank, codec.has_bank ? std::optional<int>(settings.bank) : std::nullopt);
        if (codec.mask == PaletteMask::kNone) {
            EXPECT_FALSE(info->mask);
        }
        if (info->mask) {
            EXPECT_EQ(*info->mask, *settings.mask);
        }

        Bitmap decoded;
        PictureInfo decoded_info;
        ASSERT_EQ(codec.decode(file, decoded, &decoded_info, {}), DecodeStatus::Complete);
        EXPECT_EQ(test::BitmapRgba(decoded), test::BitmapRgba(picture));
        EXPECT_EQ(decoded_info.format, codec.format);
        EXPECT_EQ(decoded_info.x, info->x);
        EXPECT_EQ(decoded_info.bank, info->bank);
        EXPECT_EQ(decoded_info.mask, info->mask);

        // The game formats decode without naming them; PNG and BMP only when asked for.
        Bitmap any;
        EXPECT_EQ(DecodePicture(file, any),
                  codec.in_archives ? DecodeStatus::Complete : DecodeStatus::Refused);
        EXPECT_EQ(DecodePicture(file, any, nullptr, {.formats = AllPictureFormats()}),
                  DecodeStatus::Complete);
    }
}

// A caller's choice of formats: a file of a format outside it is recognised by no row, even
// where it would read as another format of the choice.
TEST(PictureFormat, OnlyTheFormatsAskedForAreRecognised) {
    const Bitmap picture = SixteenColours();
    const Bytes vsp = CodecOf(PictureFormat::Vsp).encode(picture, {});
    const Bytes pms8 = CodecOf(PictureFormat::Pms).encode(picture, {});
    const Bytes pms16 = CodecOf(PictureFormat::Pms16).encode(picture, {});
    const Bytes png = CodecOf(PictureFormat::Png).encode(picture, {});
    // A VSP of bank 0 and over 800 bytes whose box also reads as a legacy PMS header.
    Bitmap noise = test::Draw8(64, 40, [](int x, int y) { return test::Noise(x, y) % 16; });
    noise.palette = picture.palette;
    const Bytes big_vsp = CodecOf(PictureFormat::Vsp).encode(noise, {});
    ASSERT_GE(big_vsp.size(), 0x320u);
    struct Case {
        const char* name;
        const Bytes* file;
        PictureFormatSet formats;
        const PictureCodec* want;
    };
    const PictureFormatSet pms_plugin = {PictureFormat::Pms, PictureFormat::Pms16};
    const Case cases[] = {
        {"VSP among the `PM` formats", &vsp, pms_plugin, nullptr},
        {"VSP among the archive formats", &vsp, ArchivePictureFormats(),
         &CodecOf(PictureFormat::Vsp)},
        {"VSP that reads as a legacy header too", &big_vsp, ArchivePictureFormats(),
         &CodecOf(PictureFormat::Vsp)},
        {"the same where only the legacy PMS is taken",
         &big_vsp,
         {PictureFormat::LegacyPms},
         nullptr},
        {"8-bit PMS among the `PM` formats", &pms8, pms_plugin, &CodecOf(PictureFormat::Pms)},
        {"8-bit PMS where only 16 bits are taken", &pms8, {PictureFormat::Pms16}, nullptr},
        {"16-bit PMS where only 8 bits are taken", &pms16, {PictureFormat::Pms}, nullptr},
        {"PNG among the archive formats", &png, ArchivePictureFormats(), nullptr},
        {"PNG among all", &png, AllPictureFormats(), &CodecOf(PictureFormat::Png)},
        {"anything among none", &pms8, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectPictureCodec(*c.file, c.formats), c.want);
        Bitmap bitmap;
        const DecodeStatus status = DecodePicture(*c.file, bitmap, nullptr, {.formats = c.formats});
        EXPECT_EQ(status, c.want != nullptr ? DecodeStatus::Complete : DecodeStatus::Refused);
    }
    const Bytes nothing[] = {{}, {'P', 'M'}, Bytes(64, 0xEE), {'B'}, Bytes(0x400, 'A')};
    for (const Bytes& data : nothing)
        EXPECT_EQ(DetectPictureCodec(data), nullptr) << data.size() << " bytes";
}

// The file with the last bytes of its colour data cut off: a 16-bit PMS that ends early; a QNT
// whose pixel block is shorter (its header, which must fit the blocks, says so).
Bytes CutColourData(const PictureCodec& codec, const Bytes& whole, std::size_t cut) {
    if (codec.format != PictureFormat::Qnt)
        return Bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
    const test::QntBlocks blocks = test::BlocksOf(whole);
    const std::optional<PictureInfo> header = codec.info(whole);
    return test::MakeQnt({.width = static_cast<std::uint32_t>(header->width),
                          .height = static_cast<std::uint32_t>(header->height)},
                         blocks.pixels.first(blocks.pixels.size() - cut), blocks.alpha);
}

// The rows a decoder writes for its caller (the plug-ins' pixel blocks, bottom-up) are the
// rows of the Bitmap it decodes, whole or damaged.
TEST(PictureFormat, RowDecodingMatchesTheBitmap) {
    // Colours RGB565 holds exactly, and alpha below 255 for an alpha plane.
    const Bitmap picture = test::DrawTrue(7, 5, 32, [](int x, int y) {
        const unsigned r5 = (4 * x) % 32, g6 = (9 * y) % 64;
        return test::Rgba{static_cast<std::uint8_t>(r5 << 3 | r5 >> 2),
                          static_cast<std::uint8_t>(g6 << 2 | g6 >> 4), 0x18,
                          static_cast<std::uint8_t>(x == y ? 128 : 255)};
    });
    ASSERT_NE(CodecOf(PictureFormat::Pms16).decode_rows, nullptr);
    ASSERT_NE(CodecOf(PictureFormat::Qnt).decode_rows, nullptr);
    for (const PictureCodec& codec : PictureCodecs()) {
        if (codec.decode_rows == nullptr)
            continue;
        const Bytes whole = codec.encode(picture, {});
        const Bytes cut = CutColourData(codec, whole, 9);
        for (const Bytes* file : {&whole, &cut}) {
            for (int bits : {32, 24}) {
                for (bool bottom_up : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << codec.name << " " << file->size() << " bytes, " << bits
                                 << " bits" << (bottom_up ? ", bottom-up" : ""));
                    Bitmap want;
                    const DecodeStatus want_status =
                        codec.decode(*file, want, nullptr, {.truecolour_bits = bits});
                    if (bits == 32) {
                        ASSERT_EQ(want_status,
                                  file == &whole ? DecodeStatus::Complete : DecodeStatus::Damaged);
                    }
                    const std::optional<PictureInfo> header = codec.info(*file);
                    ASSERT_TRUE(header);
                    const std::size_t stride = want.stride();
                    Bytes rows(stride * static_cast<std::size_t>(want.height), 0xEE);
                    std::uint8_t* top =
                        bottom_up ? rows.data() + stride * static_cast<std::size_t>(want.height - 1)
                                  : rows.data();
                    EXPECT_EQ(codec.decode_rows(*file, *header, bits, top,
                                                bottom_up ? -static_cast<std::ptrdiff_t>(stride)
                                                          : static_cast<std::ptrdiff_t>(stride)),
                              want_status);
                    for (int y = 0; y < want.height; ++y) {
                        const int stored = bottom_up ? want.height - 1 - y : y;
                        const Bytes row(rows.begin() + static_cast<std::ptrdiff_t>(stride) * stored,
                                        rows.begin() +
                                            static_cast<std::ptrdiff_t>(stride) * (stored + 1));
                        EXPECT_EQ(row, Bytes(want.row(y), want.row(y) + stride)) << "row " << y;
                    }
                }
            }
        }
    }
}

// The QNT reader throws its reason; the table's row refuses as the other game formats do, so
// the decoders, the plug-ins and the picture files take such a file as no picture.
TEST(PictureFormat, QntFilesTheHeaderReaderRefusesAreRefused) {
    const Bytes planes = test::Deflate(Bytes(2 * 2 * 3, 0));
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"version 2", test::MakeQnt({.version = 2, .width = 2, .height = 1}, planes)},
        {"32 bits per pixel", test::MakeQnt({.width = 2, .height = 1, .bits = 32}, planes)},
        {"a header length below 52",
         test::MakeQnt({.header_length = 48, .width = 2, .height = 1}, planes)},
        {"blocks past the end",
         test::MakeQnt({.width = 2, .height = 1, .alpha_size = 100}, planes)},
        {"no zlib stream", test::MakeQnt({.width = 2, .height = 1}, Bytes(20, 0xEE))},
        {"a side of 0", test::MakeQnt({.width = 0, .height = 1}, planes)},
    };
    const PictureCodec& qnt = CodecOf(PictureFormat::Qnt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectPictureCodec(c.file), &qnt) << "the magic is there";
        EXPECT_FALSE(qnt.info(c.file));
        Bitmap bitmap;
        EXPECT_EQ(qnt.decode(c.file, bitmap, nullptr, {}), DecodeStatus::Refused);
        EXPECT_EQ(DecodePicture(c.file, bitmap), DecodeStatus::Refused);
        EXPECT_TRUE(bitmap.empty());
    }
}

// A QNT with alpha decodes to the options' truecolour bits, as a 16-bit PMS does; an opaque one
// is always 24 bits. The header tells the version, the alpha and where the blocks lie.
TEST(PictureFormat, QntRowTellsItsHeaderAndTakesTheTruecolourBits) {
    const Bitmap translucent = test::DrawTrue(3, 2, 32, [](int x, int y) {
        return test::Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9,
                          static_cast<std::uint8_t>(100 * x)};
    });
    const Bitmap opaque = test::DrawTrue(3, 2, 24, [](int x, int) {
        return test::Rgba{static_cast<std::uint8_t>(x), 1, 2, 255};
    });
    const PictureCodec& qnt = CodecOf(PictureFormat::Qnt);
    EncodeOptions placed;
    placed.x = 5;
    placed.y = 6;
    const Bytes with_alpha = qnt.encode(translucent, placed);
    const Bytes without = qnt.encode(opaque, {});
    struct Case {
        const char* name;
        const Bytes* file;
        int truecolour_bits;
        int want_bits;
    } cases[] = {
        {"alpha at 32 bits", &with_alpha, 32, 32},
        {"alpha at 24 bits", &with_alpha, 24, 24},
        {"opaque at 32 bits", &without, 32, 24},
        {"opaque at 24 bits", &without, 24, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        PictureInfo info;
        ASSERT_EQ(qnt.decode(*c.file, bitmap, &info, {.truecolour_bits = c.truecolour_bits}),
                  DecodeStatus::Complete);
        EXPECT_EQ(bitmap.bits, c.want_bits);
        // At 24 bits the alpha is dropped: every pixel reads as opaque.
        Bytes want = test::BitmapRgba(c.file == &with_alpha ? translucent : opaque);
        if (c.want_bits == 24)
            for (std::size_t i = 3; i < want.size(); i += 4)
                want[i] = 255;
        EXPECT_EQ(test::BitmapRgba(bitmap), want);

        const std::optional<PictureInfo> header = qnt.info(*c.file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->depth, 24);
        EXPECT_EQ(header->version, 1);
        EXPECT_EQ(header->has_alpha, c.file == &with_alpha);
        EXPECT_EQ(header->data_offset, 52u);
        // The alpha block follows the pixel block, whose size the header holds at 36.
        const std::uint32_t pixel_size = (*c.file)[36] | (*c.file)[37] << 8 | (*c.file)[38] << 16 |
                                         static_cast<std::uint32_t>((*c.file)[39]) << 24;
        EXPECT_EQ(header->aux_offset, c.file == &with_alpha ? 52u + pixel_size : 0u);
        EXPECT_EQ(info.x, header->x);
        EXPECT_EQ(info.has_alpha, header->has_alpha);
    }
    EXPECT_EQ(qnt.info(with_alpha)->x, 5);
    EXPECT_EQ(qnt.info(with_alpha)->y, 6);
}

TEST(PictureFormat, KindsForMessagesEachOnceInTheTablesOrder) {
    EXPECT_EQ(PictureKindList(" or "), "PNG, BMP, PMS, VSP or QNT");
    EXPECT_EQ(PictureKindList(", "), "PNG, BMP, PMS, VSP, QNT");
}

} // namespace
} // namespace tessaly
