// The encoders' files decoded by the project's own image plug-ins, as the program and outside
// viewers load them, give back the pictures that went in.
#include "decode/LegacyPmsEncoder.h"
#include "decode/Pms16Encoder.h"
#include "decode/PmsEncoder.h"
#include "decode/TSPlug.h"
#include "decode/VspEncoder.h"
#include "support/ImageFiles.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

using test::Noise;

// Indexes stay within 0 to 15, the range that four planes can hold. The palette uses multiples of
// 17 because a 4-bit level widens to them exactly (15 becomes 255), so no colour is rounded on the
// way.
Bitmap Sixteen(int width, int height) {
    Bitmap bitmap = test::Draw8(
        width, height, [](int x, int y) { return (x / 5 + y / 3 + Noise(x, y) % 2) % 16; });
    for (std::uint8_t i = 0; i < 16; ++i)
        bitmap.palette[i] = {static_cast<std::uint8_t>(17 * i),
                             static_cast<std::uint8_t>(17 * (15 - i)),
                             static_cast<std::uint8_t>(17 * (i / 2))};
    return bitmap;
}

// Mixes what the encoders can shorten with what they can't. Every third row is made of bands 7
// pixels wide; the other two of each three are equal to each other and built from noise in pairs
// of pixels.
Bitmap Indexed(int width, int height) {
    return test::Draw8(width, height, [](int x, int y) {
        return y % 3 == 2 ? (x / 7) & 0xFF : Noise(x / 2, y / 3) & 0xFF;
    });
}

// Colours are made as 5, 6 and 5 bits and widened by repeating their top bits, so packing them
// into 16 bits and widening again changes nothing: a red of 30 becomes 247 and packs back to 30.
// Alpha is a ramp from left to right, 0 to 249 at width 45.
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
        // Both plug-ins get the same encoded bytes, so a difference between them comes from the
        // plug-in and not from the encoder.
        for (const char* plugin : {"ifvsp.spi", "ifpms.spi"}) {
            SCOPED_TRACE(std::string(c.name) + " through " + plugin);
            Bitmap decoded;
            const bool ok = DecodeWithPlugIn(test::BinDir() / plugin, file, decoded);
            // A file of a kind ifpms does not take must be refused, not decoded to something else;
            // there is then no picture to compare.
            if (std::string(plugin) == "ifpms.spi" && !c.ifpms) {
                EXPECT_FALSE(ok);
                continue;
            }
            // Leaves the test on failure, as the checks below would only compare an unfilled
            // bitmap.
            ASSERT_TRUE(ok);
            EXPECT_EQ(decoded.width, c.picture.width);
            EXPECT_EQ(decoded.height, c.picture.height);
            EXPECT_EQ(test::BitmapRgba(decoded), test::BitmapRgba(c.picture));
            // Equal colours alone would not notice indexes renumbered together with their palette,
            // so pictures with 8 bits must also keep their raw indexes. The 16-bit picture is
            // compared by colour and alpha only.
            if (c.picture.bits == 8) {
                ASSERT_EQ(decoded.bits, 8);
                EXPECT_EQ(decoded.pixels, c.picture.pixels) << "palette indexes kept";
            }
        }
    }
}

} // namespace
} // namespace tessaly
