/*
 * Builds picture headers field by field and checks which format is recognised and what the header
 * reader makes of it. These are two stages: recognition looks at a few leading bytes and picks a
 * format, then that format's reader checks sizes and offsets and may still refuse the file.
 * DetectPicture runs both through the codec table, while the last test calls the recognisers and
 * readers directly to show where they differ. Most cases sit at the edge of a limit, so the file
 * size passed to a builder matters as much as the fields.
 */
#include "base/ByteReader.h"
#include "picture/PictureDetect.h"
#include "picture/PictureFormat.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

// VSP and legacy PMS share this layout of four 16-bit words and two bytes, and only the values and
// the file size tell them apart. The fields are written without a check, so size must be at least
// 10.
Bytes Box(std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1, std::uint8_t b8,
          std::uint8_t b9, std::size_t size) {
    Bytes file(size, 0);
    put_u16(&file[0], x0);
    put_u16(&file[2], y0);
    put_u16(&file[4], x1);
    put_u16(&file[6], y1);
    file[8] = b8;
    file[9] = b9;
    return file;
}

// Each version other than 1 gets the header length 0x40, the unsupported version 3 included. The
// position is fixed at (3,4), which the accepted cases expect back as x and y. The last field ends
// at 0x28, so size may not be smaller.
Bytes Pm(std::uint16_t version, std::uint8_t depth, std::uint32_t width, std::uint32_t height,
         std::uint32_t data_at, std::uint32_t aux_at, std::size_t size) {
    Bytes file(size, 0);
    file[0] = 'P';
    file[1] = 'M';
    put_u16(&file[2], version);
    put_u16(&file[4], version == 1 ? 0x30 : 0x40);
    file[6] = depth;
    put_u32(&file[0x10], 3);
    put_u32(&file[0x14], 4);
    put_u32(&file[0x18], width);
    put_u32(&file[0x1C], height);
    put_u32(&file[0x20], data_at);
    put_u32(&file[0x24], aux_at);
    return file;
}

// What the picture-format table recognises among the game formats, and that row's header.
std::optional<PictureInfo> DetectPicture(const Bytes& data) {
    const PictureCodec* codec = DetectPictureCodec(data, ArchivePictureFormats());
    if (codec == nullptr)
        return std::nullopt;
    // An empty result can mean that no row recognised the data or that the row's reader refused
    // it; callers of this helper cannot tell which.
    std::optional<PictureInfo> info = codec->info(data);
    if (info) {
        EXPECT_EQ(info->format, codec->format) << "the header reader disagrees with its row";
    }
    return info;
}

// The pictures carry the few data bytes that their sizes need to be within what their data
// could hold (PictureSizeBound); the header is what these cases are about.
TEST(PictureDetect, ClassesAndHeaderUnits) {
    struct Case {
        const char* name;
        Bytes data;
        std::optional<PictureFormat> want;
        int x, y, width, height;
    };
    // The same four words give different sizes by format. As VSP, (2,10)-(12,30) starts at x = 2 *
    // 8 = 16 and is (12 - 2) * 8 = 80 wide and 20 high. As legacy PMS, (5,3)-(6,3) is 6 - 5 + 1 =
    // 2 wide and 1 high. The box (0,0)-(639,479) would be 639 columns as a VSP, past the edge of
    // 80, so it falls to legacy PMS as 640 x 480. An offset must point at a byte that exists: 0x40
    // in a file of 0x40 bytes is refused.
    const Case cases[] = {
        {"PM 8-bit version 1", Pm(1, 8, 10, 20, 0x330, 0x30, 0x340), PictureFormat::Pms, 3, 4, 10,
         20},
        {"PM 16-bit version 2, data offset honoured", Pm(2, 16, 16384, 1, 0x40, 0, 0x50),
         PictureFormat::Pms16, 3, 4, 16384, 1},
        {"PM 16-bit with alpha", Pm(1, 16, 2, 2, 0x30, 0x38, 0x40), PictureFormat::Pms16, 3, 4, 2,
         2},
        {"VSP: exclusive box in columns", Box(2, 10, 12, 30, 0, 15, 0x3A + 6), PictureFormat::Vsp,
         16, 10, 80, 20},
        {"VSP: the limits at their edge", Box(0, 0, 80, 401, 0, 0, 0x3A + 1000), PictureFormat::Vsp,
         0, 0, 640, 401},
        {"legacy with flag 1: inclusive box in pixels", Box(5, 3, 6, 3, 1, 0, 0x320),
         PictureFormat::LegacyPms, 5, 3, 2, 1},
        {"legacy with flag 0 failing the VSP limits", Box(0, 0, 639, 479, 0, 0, 0x320 + 2377),
         PictureFormat::LegacyPms, 0, 0, 640, 480},
        {"byte 8 of 0 with bank 16 is neither", Box(0, 0, 1, 1, 0, 0x10, 0x320), std::nullopt, 0, 0,
         0, 0},
        {"byte 8 of 1 is never VSP", Box(0, 0, 1, 1, 1, 0, 0x3A), std::nullopt, 0, 0, 0, 0},
        {"VSP too short for its palette", Box(0, 0, 1, 1, 0, 0, 0x39), std::nullopt, 0, 0, 0, 0},
        {"VSP of no columns", Box(4, 0, 4, 1, 0, 0, 0x3A), std::nullopt, 0, 0, 0, 0},
        {"VSP box end before start", Box(5, 0, 4, 1, 0, 0, 0x3A), std::nullopt, 0, 0, 0, 0},
        {"legacy shorter than its palette", Box(0, 0, 1, 1, 1, 0, 0x31F), std::nullopt, 0, 0, 0, 0},
        {"legacy flag word above 1", Box(0, 0, 1, 1, 2, 0, 0x320), std::nullopt, 0, 0, 0, 0},
        {"PM with depth 24", Pm(1, 24, 2, 2, 0x30, 0, 0x40), std::nullopt, 0, 0, 0, 0},
        {"PM version 3", Pm(3, 8, 2, 2, 0x30, 0x34, 0x400), std::nullopt, 0, 0, 0, 0},
        {"PM data offset at the end", Pm(1, 16, 2, 2, 0x40, 0, 0x40), std::nullopt, 0, 0, 0, 0},
        {"PM aux offset beyond the end", Pm(1, 8, 2, 2, 0x30, 0x400, 0x340), std::nullopt, 0, 0, 0,
         0},
        {"PM width 0", Pm(1, 16, 0, 2, 0x30, 0, 0x40), std::nullopt, 0, 0, 0, 0},
        {"PM height above 16384", Pm(1, 16, 2, 16385, 0x30, 0, 0x40), std::nullopt, 0, 0, 0, 0},
        {"PM shorter than its header", Pm(2, 16, 2, 2, 0x30, 0, 0x3F), std::nullopt, 0, 0, 0, 0},
        {"PM alone", Bytes{'P', 'M'}, std::nullopt, 0, 0, 0, 0},
        {"empty", Bytes{}, std::nullopt, 0, 0, 0, 0},
        {"text", Bytes(0x400, 'A'), std::nullopt, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = DetectPicture(c.data);
        // Stops the test on a mismatch, because the lines below dereference both optionals; a case
        // that rightly finds nothing skips them.
        ASSERT_EQ(info.has_value(), c.want.has_value());
        if (!info)
            continue;
        EXPECT_EQ(info->format, *c.want);
        EXPECT_EQ(info->x, c.x);
        EXPECT_EQ(info->y, c.y);
        EXPECT_EQ(info->width, c.width);
        EXPECT_EQ(info->height, c.height);
    }
}

// Checks the fields beyond position and size. Each file is just large enough for its header, its
// palette if it has one, and one pixel's data or a single data byte.
TEST(PictureDetect, MetadataForTheInfoCommand) {
    const auto vsp = DetectPicture(Box(1, 2, 3, 4, 0, 7, 0x3B));
    ASSERT_TRUE(vsp);
    EXPECT_EQ(vsp->depth, 4);
    EXPECT_EQ(vsp->bank, 7);

    Bytes legacy = Box(0, 0, 1, 1, 1, 0, 0x321);
    put_u16(&legacy[0x0A], 0xFFFE);
    const auto old = DetectPicture(legacy);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->depth, 8);
    EXPECT_EQ(old->mask, 0xFFFE);

    // The version 2 header ends at 0x40, where the palette starts; its 0x300 bytes put the data at
    // 0x340, and one pixel makes 0x341. At depth 8 the second offset is the palette's, so it must
    // not be reported as alpha.
    Bytes pm8 = Pm(2, 8, 1, 1, 0x340, 0x40, 0x341);
    put_u16(&pm8[0x0A], 0x7FFF);
    const auto eight = DetectPicture(pm8);
    ASSERT_TRUE(eight);
    EXPECT_EQ(eight->version, 2);
    EXPECT_EQ(eight->mask, 0x7FFF);
    EXPECT_FALSE(eight->has_alpha);

    // At depth 16 a second offset that is not 0 means an alpha plane: the one pixel takes 0x30 and
    // 0x31, and alpha follows at 0x32.
    const auto sixteen = DetectPicture(Pm(1, 16, 1, 1, 0x30, 0x32, 0x34));
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen->depth, 16);
    EXPECT_TRUE(sixteen->has_alpha);
    EXPECT_EQ(sixteen->data_offset, 0x30u);
    EXPECT_EQ(sixteen->aux_offset, 0x32u);
}

// Recognition needs the first bytes only (the plug-ins get 2 KiB of a file): a `PM` file is
// recognised by magic, version and depth, even where its sizes or offsets are then refused;
// a box that reads both ways is a VSP, never a legacy PMS.
TEST(PictureDetect, RecognisedFromTheFirstBytes) {
    // Seven bytes are the least that still hold the depth, in byte 6. Recognition must succeed on
    // them, while the header reader must refuse them.
    Bytes seven = Pm(2, 8, 1, 1, 0x40, 0x40, 0x50);
    seven.resize(7);
    struct Case {
        const char* name;
        Bytes data;
        bool pms8, pms16, vsp, legacy;
        bool header; // the header reader of the format recognised takes it
    };
    // At most one recogniser may accept a case. The box (0,0)-(1,1) with both flag bytes 0 fits a
    // VSP of 8 x 1 and a legacy PMS of 2 x 2, so IsLegacyPms has to say no to it although the file
    // is long enough for a legacy palette.
    const Case cases[] = {
        {"PM 16-bit of width 0", Pm(1, 16, 0, 2, 0x30, 0, 0x40), false, true, false, false, false},
        {"PM 16-bit with the data offset at the end", Pm(1, 16, 2, 2, 0x40, 0, 0x40), false, true,
         false, false, false},
        {"PM 8-bit version 2, 7 bytes", seven, true, false, false, false, false},
        {"PM 8-bit version 1", Pm(1, 8, 10, 20, 0x330, 0x30, 0x340), true, false, false, false,
         true},
        {"PM version 3", Pm(3, 8, 2, 2, 0x30, 0x34, 0x400), false, false, false, false, false},
        {"PM depth 24", Pm(1, 24, 2, 2, 0x30, 0, 0x40), false, false, false, false, false},
        {"a box that reads as VSP and as legacy", Box(0, 0, 1, 1, 0, 0, 0x320), false, false, true,
         false, true},
        {"legacy flag 0 past the VSP limits", Box(0, 0, 639, 479, 0, 0, 0x320), false, false, false,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPmsOfDepth(c.data, 8), c.pms8);
        EXPECT_EQ(IsPmsOfDepth(c.data, 16), c.pms16);
        EXPECT_EQ(IsVsp(c.data), c.vsp);
        EXPECT_EQ(IsLegacyPms(c.data), c.legacy);
        const bool pm = c.pms8 || c.pms16;
        // The reader follows the format expected, with the legacy one as the fallback. The cases
        // of PM version 3 and depth 24, which nothing recognises, therefore end at
        // ReadLegacyPmsHeader, which has to refuse them too.
        const std::optional<PictureInfo> header = pm      ? ReadPmsHeader(c.data)
                                                  : c.vsp ? ReadVspHeader(c.data)
                                                          : ReadLegacyPmsHeader(c.data);
        EXPECT_EQ(header.has_value(), c.header);
    }
}

} // namespace
} // namespace tessaly
