/*
 * Takes pictures through the whole round trip: WritePictureFile makes an original, RecordPicture
 * keeps its header fields and palette, EncodeRecorded writes an edited picture back in the same
 * kind, and ReadPictureFile shows what came out. Truecolour input for a paletted kind has to find
 * its indexes again by colour, while input marked as indexed keeps its own. The remaining tests
 * cover repeated colours, refusals and the names of the kinds.
 */
#include "base/Error.h"
#include "picture/PictureFile.h"
#include "picture/RecordedPicture.h"
#include "support/ImageFiles.h"
#include "support/TestPictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

using ::testing::HasSubstr;

// A 16-colour picture whose palette channels are multiples of 17, as a VSP holds them; the
// same palette serves the 256-colour kinds (the other entries stay distinct).
Bitmap SixteenColours(int width, int height) {
    Bitmap bitmap = test::Draw8(width, height, [](int x, int y) {
        // Blocks three pixels wide and two high; at x 7, y 4 the index is 2 + 10 = 12.
        return static_cast<std::uint8_t>((x / 3 + y / 2 * 5) % 16);
    });
    // Red rises with the index, so no two of the 16 colours are equal and a lookup by colour gives
    // back the index it came from. Entry 1 is 17, 238, 119.
    for (int i = 0; i < 16; ++i)
        bitmap.palette[i] = {static_cast<std::uint8_t>(17 * i),
                             static_cast<std::uint8_t>(17 * (15 - i)),
                             static_cast<std::uint8_t>(17 * ((i * 7) % 16))};
    return bitmap;
}

// The picture with every pixel as its palette colour, 24 bits: as an editor saves it.
Bitmap AsTruecolour(const Bitmap& indexed) {
    // The indexes are lost here; only the colours are left for EncodeRecorded to work from.
    return test::DrawTrue(indexed.width, indexed.height, 24, [&](int x, int y) {
        const PaletteEntry p = indexed.palette[indexed.row(y)[x]];
        return test::Rgba{p.r, p.g, p.b, 255};
    });
}

struct Case {
    const char* name;
    PictureFormat format;
    Bitmap picture;
    EncodeOptions options;
};

std::vector<Case> Cases() {
    EncodeOptions vsp;
    vsp.x = 16;
    vsp.y = 8;
    vsp.bank = 2;
    EncodeOptions pms;
    pms.x = 3;
    pms.y = 5;
    pms.mask = 0x7FFF;
    EncodeOptions legacy;
    legacy.x = 5;
    legacy.y = 3;
    legacy.mask = 0x0001;
    EncodeOptions qnt;
    qnt.x = 16;
    qnt.y = 8;
    // From row 5 down the alpha is 40 * x cut to a byte, so it wraps: x = 7 gives 280, stored as
    // 24.
    const Bitmap truecolour = test::DrawTrue(18, 11, 32, [](int x, int y) {
        return test::Rgba{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 20),
                          static_cast<std::uint8_t>(x * y * 4 & 0xF8),
                          static_cast<std::uint8_t>(y < 5 ? 255 : 40 * x)};
    });
    // Red and green repeat their top bits in the low ones, as RGB565 expands to 8 bits, so the
    // 16-bit PMS gives them back exactly: x = 17 gives 136 | 4 = 140, y = 10 gives 200 | 3 = 203.
    const Bitmap opaque565 = test::DrawTrue(18, 11, 24, [](int x, int y) {
        return test::Rgba{static_cast<std::uint8_t>(x * 8 | x * 8 >> 5),
                          static_cast<std::uint8_t>((y * 20 & 0xFC) | (y * 20 & 0xFC) >> 6), 0,
                          255};
    });
    // The VSP picture is 40 wide because its width must be a multiple of 8; the PMS kinds take the
    // odd 33 × 17.
    return {
        {"8-bit PMS", PictureFormat::Pms, SixteenColours(33, 17), pms},
        {"legacy PMS", PictureFormat::LegacyPms, SixteenColours(33, 17), legacy},
        {"VSP", PictureFormat::Vsp, SixteenColours(40, 24), vsp},
        {"16-bit PMS", PictureFormat::Pms16, opaque565, pms},
        {"QNT with alpha", PictureFormat::Qnt, truecolour, qnt},
    };
}

// The kinds that store indexes: their edits go in as truecolour and are compared by index and
// palette, the others by RGBA.
bool Paletted(PictureFormat format) {
    return format == PictureFormat::Pms || format == PictureFormat::LegacyPms ||
           format == PictureFormat::Vsp;
}

TEST(RecordedPicture, RecordsTheHeaderFieldsAndWritesAnEditBackWithThem) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> original = WritePictureFile(c.picture, c.format, c.options);
        const std::optional<RecordedPicture> recorded = RecordPicture(original);
        ASSERT_TRUE(recorded);
        EXPECT_EQ(recorded->format, c.format);
        EXPECT_EQ(recorded->x, c.options.x);
        EXPECT_EQ(recorded->y, c.options.y);
        EXPECT_EQ(recorded->width, c.picture.width);
        EXPECT_EQ(recorded->height, c.picture.height);
        if (c.format == PictureFormat::Vsp) {
            EXPECT_EQ(recorded->bank, c.options.bank);
        }
        // The 16-bit PMS is given a mask too, but for it the test only asks that the file written
        // back agrees with the recording.
        if (c.format == PictureFormat::Pms || c.format == PictureFormat::LegacyPms) {
            EXPECT_EQ(recorded->mask, c.options.mask);
        }

        // An edit: a block of pixels changed to other colours the picture can hold.
        Bitmap edited = c.picture;
        for (int y = 2; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                std::uint8_t* pixel = edited.row(y) + x * edited.bytes_per_pixel();
                // The sum wraps within 0 to 15, so index 13 becomes 2 and the edit stays in the 16
                // colours a VSP can hold.
                if (edited.bits == 8)
                    pixel[0] = static_cast<std::uint8_t>((pixel[0] + 5) % 16);
                else
                    std::swap(pixel[0], pixel[2]); // blue and red: both 5 bits in RGB565
            }
        const Bitmap input = Paletted(c.format) ? AsTruecolour(edited) : edited;
        const std::vector<std::uint8_t> written = EncodeRecorded(input, false, *recorded);
        const PictureFile back = ReadPictureFile(written);
        EXPECT_EQ(back.info.format, c.format);
        EXPECT_EQ(back.info.x, c.options.x);
        EXPECT_EQ(back.info.y, c.options.y);
        EXPECT_EQ(back.info.bank, recorded->bank);
        EXPECT_EQ(back.info.mask, recorded->mask);
        EXPECT_EQ(back.info.has_alpha, recorded->has_alpha);
        if (Paletted(c.format)) {
            EXPECT_EQ(back.bitmap.pixels, edited.pixels);
            // Only the entries the recording holds are compared, since its palette may be shorter
            // than the bitmap's.
            for (std::size_t i = 0; i < recorded->palette.size(); ++i)
                EXPECT_EQ(back.bitmap.palette[i], edited.palette[i]) << "entry " << i;
        } else {
            EXPECT_EQ(test::BitmapRgba(back.bitmap), test::BitmapRgba(edited));
        }
    }
}

TEST(RecordedPicture, TheBytesOfThePmsHeaderThatNoEncoderSetsAreKept) {
    std::vector<std::uint8_t> original = WritePictureFile(SixteenColours(8, 4), PictureFormat::Pms);
    // Both bytes are patched into the finished file, so they can reach the second file only
    // through the recording.
    original[0x07] = 8; // alpha depth
    original[0x08] = 5; // transparent colour index
    const std::optional<RecordedPicture> recorded = RecordPicture(original);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->alpha_depth, 8);
    EXPECT_EQ(recorded->transparent, 5);
    const std::vector<std::uint8_t> written =
        EncodeRecorded(AsTruecolour(SixteenColours(8, 4)), false, *recorded);
    EXPECT_EQ(written[0x07], 8);
    EXPECT_EQ(written[0x08], 5);
}

TEST(RecordedPicture, AnIndexedPictureKeepsItsOwnIndexesAndPalette) {
    const std::optional<RecordedPicture> recorded =
        RecordPicture(WritePictureFile(SixteenColours(16, 8), PictureFormat::Pms));
    ASSERT_TRUE(recorded);
    // Index 0 fills the first row and column, so the colour changed below is really in use. Looked
    // up by colour it would be refused; the true passed to EncodeRecorded keeps the indexes and
    // the picture's own palette instead.
    Bitmap own = test::Draw8(16, 8, [](int x, int y) { return static_cast<std::uint8_t>(x * y); });
    own.palette[0] = {1, 2, 3}; // a colour the recorded palette does not hold
    const PictureFile back = ReadPictureFile(EncodeRecorded(own, true, *recorded));
    EXPECT_EQ(back.bitmap.pixels, own.pixels);
    EXPECT_EQ(back.bitmap.palette, own.palette);
}

TEST(RecordedPicture, AColourHeldTwiceMapsToItsFirstIndex) {
    Bitmap picture = SixteenColours(16, 4);
    picture.palette[9] = picture.palette[3];
    const std::optional<RecordedPicture> recorded =
        RecordPicture(WritePictureFile(picture, PictureFormat::Pms));
    ASSERT_TRUE(recorded);
    Bitmap edited = picture;
    // As truecolour, index 9 looks the same as index 3, so the pixel comes back as 3: the colour
    // survives, the index does not.
    edited.row(1)[4] = 9;
    const PictureFile back =
        ReadPictureFile(EncodeRecorded(AsTruecolour(edited), false, *recorded));
    EXPECT_EQ(back.bitmap.row(1)[4], 3);
}

TEST(RecordedPicture, PicturesThatDoNotFitTheirKindAreRefusedWithTheReason) {
    const Bitmap sixteen = SixteenColours(40, 24);
    const std::optional<RecordedPicture> vsp =
        RecordPicture(WritePictureFile(sixteen, PictureFormat::Vsp));
    const std::optional<RecordedPicture> pms =
        RecordPicture(WritePictureFile(sixteen, PictureFormat::Pms));
    ASSERT_TRUE(vsp && pms);
    struct Refusal {
        const char* name;
        // A reference into the optionals above, which must outlive the table of cases.
        const RecordedPicture& recorded;
        Bitmap input;
        bool keep_indexes;
        std::string message;
    };
    Bitmap off_palette = AsTruecolour(sixteen);
    // At 24 bits, 3 * x is the pixel's blue byte. Three pixels from x = 7 on row 4 give the count
    // and the first position in the expected message.
    for (int x = 7; x < 10; ++x)
        off_palette.row(4)[3 * x] = 1; // blue 1: in no entry
    // The colours all come from the palette and only the alpha at 2,1 differs, so nothing but the
    // alpha can cause the refusal.
    Bitmap translucent = test::DrawTrue(40, 24, 32, [&](int x, int y) {
        const PaletteEntry p = sixteen.palette[sixteen.row(y)[x]];
        return test::Rgba{p.r, p.g, p.b, static_cast<std::uint8_t>(x == 2 && y == 1 ? 0 : 255)};
    });
    const Bitmap narrow = AsTruecolour(SixteenColours(36, 24));
    // Index 16 is valid in an 8-bit bitmap but one past what a VSP holds. It goes in with
    // keep_indexes set, since a lookup by colour would not carry the index through.
    Bitmap high_index = sixteen;
    high_index.row(0)[0] = 16;
    const Refusal cases[] = {
        {"colours not in the palette", *pms, off_palette, false,
         "3 pixels have a colour that the recorded palette does not hold (the first at 7,4: "},
        {"a pixel not opaque", *pms, translucent, false,
         "1 pixel has a colour that the recorded palette does not hold (the first at 2,1: "},
        {"a VSP width no multiple of 8", *vsp, narrow, false, "multiple of 8"},
        {"a VSP index past 15", *vsp, high_index, true, "VSP"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // Only Error counts as a refusal; an exception of another type escapes and fails the test.
        // The messages are matched in part, as the cases give only their telling piece.
        try {
            EncodeRecorded(c.input, c.keep_indexes, c.recorded);
            ADD_FAILURE() << "not refused";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

TEST(RecordedPicture, KindNamesGoBothWays) {
    for (PictureFormat format : {PictureFormat::Pms, PictureFormat::Pms16, PictureFormat::LegacyPms,
                                 PictureFormat::Vsp, PictureFormat::Qnt})
        EXPECT_EQ(RecordedKindNamed(RecordedKindName(format)), format);
    // PNG is a picture format but not a recorded kind, and bytes that are no picture give an empty
    // result instead of an exception.
    EXPECT_FALSE(RecordedKindNamed("png"));
    EXPECT_FALSE(RecordPicture(std::vector<std::uint8_t>{'n', 'o', 'n', 'e'}));
}

} // namespace
} // namespace tessaly
