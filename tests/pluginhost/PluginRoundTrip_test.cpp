// The encoders' files decoded by the project's own image plug-ins, as the program and outside
// viewers load them, give back the pictures that went in.
#include "picture/EncodeOptions.h"
#include "picture/pms/LegacyPmsEncoder.h"
#include "picture/pms/Pms16Encoder.h"
#include "picture/pms/PmsDecoder.h"
#include "picture/pms/PmsEncoder.h"
#include "picture/vsp/VspEncoder.h"
#include "pluginhost/PluginHost.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

using test::Noise;

// The remainder keeps the indexes in 0 to 15, the range the 16 palette entries below cover. The
// noise adds 0 or 1 to slowly rising steps, so that neighbouring pixels are often, but not always,
// equal.
Bitmap Sixteen(int width, int height) {
    Bitmap bitmap = test::Draw8(
        width, height, [](int x, int y) { return (x / 5 + y / 3 + Noise(x, y) % 2) % 16; });
    // A factor of 17 spreads 0 to 15 over 0 to 255. Entry 5, for instance, is red 85, green 170,
    // blue 34. Red differs in each entry, so two indexes swapped by mistake change the colours.
    for (std::uint8_t i = 0; i < 16; ++i)
        bitmap.palette[i] = {static_cast<std::uint8_t>(17 * i),
                             static_cast<std::uint8_t>(17 * (15 - i)),
                             static_cast<std::uint8_t>(17 * (i / 2))};
    return bitmap;
}

// Mixes content that packs in different ways: each third row has runs of 7 equal pixels, and the
// two rows before it are noise in pairs of pixels, the second equal to the first because y / 3 is
// the same for both.
Bitmap Indexed(int width, int height) {
    return test::Draw8(width, height, [](int x, int y) {
        return y % 3 == 2 ? (x / 7) & 0xFF : Noise(x / 2, y / 3) & 0xFF;
    });
}

// Colours are chosen with 5, 6 and 5 bits and widened by repeating their top bits, so storing them
// in 16 bits loses nothing: 16 becomes 132, and 132 >> 3 is 16 again. Alpha rises from 0 at the
// left edge to 249 in the last column at width 45.
Bitmap Rgb565WithAlpha(int width, int height) {
    return test::DrawTrue(width, height, 32, [=](int x, int y) {
        const unsigned r = (x * 31) / width, g = (y * 63) / height, b = Noise(x, y) & 31;
        return test::Rgba{static_cast<std::uint8_t>((r << 3) | (r >> 2)),
                          static_cast<std::uint8_t>((g << 2) | (g >> 4)),
                          static_cast<std::uint8_t>((b << 3) | (b >> 2)),
                          static_cast<std::uint8_t>(x * 255 / width)};
    });
}

TEST(PluginRoundTrip, BothPluginsDecodeWhatTheEncodersWrite) {
    struct Case {
        const char* name;
        Bitmap picture;
        std::function<std::vector<std::uint8_t>(const Bitmap&)> encode;
        bool ifpms; // ifpms takes `PM` files only; ifvsp takes every kind
    } cases[] = {
        {"VSP", Sixteen(64, 40), [](const Bitmap& b) { return EncodeVsp(b); }, false},
        {"legacy PMS", Indexed(37, 21), [](const Bitmap& b) { return EncodeLegacyPms(b); }, false},
        {"8-bit PMS", Indexed(101, 33), [](const Bitmap& b) { return EncodePms(b); }, true},
        {"16-bit PMS with alpha", Rgb565WithAlpha(45, 30),
         [](const Bitmap& b) { return EncodePms16(b); }, true},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> file = c.encode(c.picture);
        for (const char* plugin : {"ifvsp.spi", "ifpms.spi"}) {
            SCOPED_TRACE(std::string(c.name) + " through " + plugin);
            Bitmap decoded;
            const bool ok = DecodeWithPlugIn(test::BinDir() / plugin, file, decoded);
            // A plug-in that does not take the format has to say so by returning false; there is
            // no picture to compare then.
            if (std::string(plugin) == "ifpms.spi" && !c.ifpms) {
                EXPECT_FALSE(ok);
                continue;
            }
            ASSERT_TRUE(ok);
            EXPECT_EQ(decoded.width, c.picture.width);
            EXPECT_EQ(decoded.height, c.picture.height);
            // Comparing colours alone would accept a reordered palette, which is why 8-bit
            // pictures have their indexes compared as well.
            EXPECT_EQ(test::BitmapRgba(decoded), test::BitmapRgba(c.picture));
            if (c.picture.bits == 8) {
                ASSERT_EQ(decoded.bits, 8);
                EXPECT_EQ(decoded.pixels, c.picture.pixels) << "palette indexes kept";
            }
        }
    }
}

// The plug-ins decode 16-bit pictures straight into their pixel block, bottom row first; what
// arrives must be what the decoder gives, damaged pictures (rows cut off, alpha 0) included.
TEST(PluginRoundTrip, SixteenBitPicturesThroughThePlugInsAsTheDecoderGivesThem) {
    const Bitmap picture = Rgb565WithAlpha(45, 30);
    EncodeOptions with_alpha;
    with_alpha.alpha = AlphaPlane::kAlways;
    EncodeOptions opaque;
    opaque.alpha = AlphaPlane::kNever;
    Bitmap opaque_picture = picture;
    // Alpha is the fourth byte of each pixel. Setting it to 255 makes the picture agree with a
    // file written without an alpha plane.
    for (std::size_t i = 3; i < opaque_picture.pixels.size(); i += 4)
        opaque_picture.pixels[i] = 255;
    const std::vector<std::uint8_t> alpha_file = EncodePms16(picture, with_alpha);
    const std::vector<std::uint8_t> opaque_file = EncodePms16(opaque_picture, opaque);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        DecodeStatus want;
    };
    // A cut at the end hits whatever is stored last: the alpha plane in the first file, the colour
    // data in the one without alpha.
    std::vector<Case> cases = {
        {"with alpha", alpha_file, DecodeStatus::Complete},
        {"without alpha", opaque_file, DecodeStatus::Complete},
        {"alpha plane cut short",
         {alpha_file.begin(), alpha_file.end() - 40},
         DecodeStatus::Damaged},
        {"colour data cut short",
         {opaque_file.begin(), opaque_file.end() - 300},
         DecodeStatus::Damaged},
    };
    // A row copy far past the row end in the middle of the colour data stops it there.
    Case broken{"colour data broken in the middle", alpha_file, DecodeStatus::Damaged};
    // Overwriting bytes in place keeps the file's length, so this damage has to be found in the
    // data itself and not by a missing end.
    broken.file[48 + 700] = 0xFF;
    broken.file[48 + 701] = 0xFF;
    cases.push_back(broken);
    for (const Case& c : cases) {
        Bitmap direct;
        // The decoder's own result is the reference. Its status is checked first, to be sure that
        // each case is whole or damaged as intended.
        ASSERT_EQ(DecodePms(c.file, direct), c.want) << c.name;
        for (const char* plugin : {"ifvsp.spi", "ifpms.spi"}) {
            SCOPED_TRACE(std::string(c.name) + " through " + plugin);
            Bitmap decoded;
            // Damaged pictures must come through as decoded too, with true and the rows that could
            // be saved.
            ASSERT_TRUE(DecodeWithPlugIn(test::BinDir() / plugin, c.file, decoded));
            // The whole bitmaps must match here, not just their colours, so a wrong row order or a
            // changed alpha in the plug-in's block would show.
            EXPECT_EQ(decoded, direct);
        }
    }
}

} // namespace
} // namespace tessaly
