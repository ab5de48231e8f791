// The project's own plug-ins decoded in-process against the same plug-ins loaded by the host:
// the same picture and the same status on every fixture and sample picture, damaged and fully
// transparent ones too.
#include "archive/ArchiveReader.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureFile.h"
#include "picture/pms/Pms16Encoder.h"
#include "picture/qnt/QntEncoder.h"
#include "pluginhost/InProcessPlugIn.h"
#include "pluginhost/PluginHost.h"
#include "support/FixtureManifest.h"
#include "support/QntBuilder.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    std::string name;
    Bytes data;
    DecodeStatus want; // from every own plug-in that reads its format
};

// Keeps the leading part of the data, rounded down to whole bytes: 0.7 of 1001 bytes is 700. kept
// must lie between 0 and 1, or the end would fall outside the data.
Bytes Cut(const Bytes& data, double kept) {
    return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() * kept));
}

// A picture of 32 bits whose alpha is 0 everywhere, in colours that 16-bit PMS holds exactly.
Bitmap Transparent() {
    // Each channel is either 0 or 255, the two values that fewer bits per channel can still hold
    // exactly. Pixel 0 has x + y even and x divisible by 3, hence red 0, green 255 and blue 255,
    // which the alpha test below relies on.
    return test::DrawTrue(7, 5, 32, [](int x, int y) {
        return test::Rgba{static_cast<std::uint8_t>((x + y) % 2 ? 255 : 0),
                          static_cast<std::uint8_t>(x % 3 ? 0 : 255), 255, 0};
    });
}

// Gathers the intact pictures of the fixture and sample archives first, all expected to be
// Complete, then adds damaged and transparent ones made here. The expected status belongs to the
// plug-ins that read the format; the others must answer Refused.
std::vector<Picture> Pictures() {
    std::vector<Picture> pictures;
    for (const auto& archive : test::Manifest()["archives"])
        for (const auto& entry : archive["entries"])
            if (entry.contains("image"))
                pictures.push_back(
                    {archive["path"].get<std::string>() + " " + entry["name"].get<std::string>(),
                     test::ManifestEntryBytes(archive["path"].get<std::string>(),
                                              entry["index"].get<int>()),
                     DecodeStatus::Complete});
    // The sample archives the build packs.
    const std::filesystem::path samples = test::BinDir().parent_path() / "samples";
    for (const char* name : {"SAMPLEA.ALD", "SAMPLECG.DAT"}) {
        TUnAld archive(samples / name);
        for (const ArchiveEntry& entry : archive.Entries())
            if (IsPictureType(entry.type))
                pictures.push_back({std::string(name) + " " + entry.name, archive.ReadEntry(entry),
                                    DecodeStatus::Complete});
    }
    const auto fixture = [](const char* archive, int index) {
        return test::ManifestEntryBytes(archive, index);
    };
    // A colour stream that stops after its first 40 inflated bytes.
    Bytes planes(10 * 8 * 3);
    // 240 bytes are three planes of 10 x 8 pixels, matching the size given to MakeQnt below. The
    // pattern keeps neighbouring bytes different.
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 7);
    std::size_t flushed = 0;
    Bytes cut_stream = test::Deflate(planes, 40, &flushed);
    // Dropping everything after the flush point leaves a stream without its end, so inflating
    // gives the first 40 bytes and then runs out of input.
    cut_stream.resize(flushed);
    const std::vector<Picture> more = {
        {"VSP cut short", Cut(fixture("archives/FIXA.ALD", 5), 0.7), DecodeStatus::Damaged},
        {"VSP at bank 2 cut short", Cut(fixture("archives/FIXCG.DAT", 2), 0.6),
         DecodeStatus::Damaged},
        {"8-bit PMS cut short", Cut(fixture("archives/FIXA.ALD", 1), 0.8), DecodeStatus::Damaged},
        {"16-bit PMS cut short", Cut(fixture("archives/FIXA.ALD", 3), 0.6), DecodeStatus::Damaged},
        {"16-bit PMS with alpha, its alpha plane cut short",
         Cut(fixture("archives/FIXA.ALD", 4), 0.9), DecodeStatus::Damaged},
        {"QNT colour stream cut short", test::MakeQnt({.width = 10, .height = 8}, cut_stream),
         DecodeStatus::Damaged},
        // A QNT whose blocks run past the end is refused, not decoded in part.
        {"QNT with alpha cut short", Cut(fixture("archives/FIXQA.ALD", 1), 0.8),
         DecodeStatus::Refused},
        {"fully transparent QNT", EncodeQnt(Transparent(), {}), DecodeStatus::Complete},
        {"fully transparent 16-bit PMS", EncodePms16(Transparent(), {}), DecodeStatus::Complete},
    };
    pictures.insert(pictures.end(), more.begin(), more.end());
    return pictures;
}

// Looks for a codec among the plug-in's own formats only. A picture cut short can still be
// recognised, so true does not mean that it decodes.
bool Reads(const OwnPlugIn& plugin, const Bytes& data) {
    return DetectPictureCodec(data, plugin.formats) != nullptr;
}

// Runs each picture through each plug-in, also those that do not read it, and compares three
// results: the plug-in loaded by the host, the same plug-in's code in-process, and the core
// decoder limited to the same formats.
TEST(InProcessPlugIn, GivesThePictureAndStatusOfThePlugInItself) {
    for (const Picture& picture : Pictures()) {
        SCOPED_TRACE(picture.name);
        bool read = false;
        for (const OwnPlugIn& plugin : OwnPlugIns()) {
            SCOPED_TRACE(plugin.file_name);
            Bitmap loaded, in_process;
            const DecodeStatus through_host =
                DecodePictureWithPlugIn(test::BinDir() / plugin.file_name, picture.data, loaded);
            const DecodeStatus here = DecodeAsOwnPlugIn(plugin, picture.data, in_process);
            // Compared before asking whether the plug-in reads the picture, so both roads must
            // also agree on what they refuse.
            EXPECT_EQ(here, through_host);
            EXPECT_EQ(in_process, loaded);
            if (!Reads(plugin, picture.data)) {
                EXPECT_EQ(here, DecodeStatus::Refused);
                EXPECT_TRUE(in_process.empty());
                continue;
            }
            read = true;
            EXPECT_EQ(here, picture.want);
            // What the program's own decoder makes of it, its status included.
            Bitmap core;
            PictureDecodeOptions options;
            // Without this limit the core could decode a format that the plug-in leaves alone, and
            // the comparison would mean nothing.
            options.formats = plugin.formats;
            EXPECT_EQ(DecodePicture(picture.data, core, nullptr, options), picture.want);
            EXPECT_EQ(in_process, core);
        }
        // If all plug-ins turned a picture down, the checks above would pass on the refusals
        // alone; this one makes such a picture fail. It rests on recognition, so the QNT that is
        // recognised and then refused still counts as read.
        EXPECT_TRUE(read) << "no own plug-in reads it";
    }
}

// A fully transparent picture stays transparent on both roads: every alpha byte 0.
TEST(InProcessPlugIn, FullyTransparentPicturesKeepTheirAlpha) {
    const Bytes qnt = EncodeQnt(Transparent(), {});
    const Bytes pms = EncodePms16(Transparent(), {});
    struct Case {
        const char* name;
        const OwnPlugIn* plugin;
        const Bytes* data;
    };
    // The PMS picture appears twice because two plug-ins read that format, and each must keep the
    // alpha.
    const Case cases[] = {{"QNT through ifqnt", &kOwnQntPlugIn, &qnt},
                          {"PMS through ifpms", &kOwnPmsPlugIn, &pms},
                          {"PMS through ifvsp", &kOwnVspPlugIn, &pms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap loaded, in_process;
        ASSERT_EQ(DecodePictureWithPlugIn(test::BinDir() / c.plugin->file_name, *c.data, loaded),
                  DecodeStatus::Complete);
        ASSERT_EQ(DecodeAsOwnPlugIn(*c.plugin, *c.data, in_process), DecodeStatus::Complete);
        for (const Bitmap* bitmap : {&loaded, &in_process}) {
            ASSERT_EQ(bitmap->bits, 32);
            ASSERT_EQ(bitmap->width, 7);
            // Pixels are four bytes in the order blue, green, red, alpha, so alpha sits at 3, 7,
            // 11 and so on.
            for (std::size_t i = 3; i < bitmap->pixels.size(); i += 4)
                ASSERT_EQ(bitmap->pixels[i], 0) << "alpha of pixel " << i / 4;
            // The colours are kept beneath it: pixel 0 is blue 255, green 255, red 0.
            EXPECT_EQ(bitmap->pixels[0], 255);
            EXPECT_EQ(bitmap->pixels[1], 255);
            EXPECT_EQ(bitmap->pixels[2], 0);
        }
    }
}

TEST(InProcessPlugIn, StateBitsAndTable) {
    struct Case {
        DecodeStatus status;
        int bits;
        std::uint32_t want;
    };
    // The two flags are independent: damage comes from the status and alpha from a depth of 32
    // bits, so a damaged 32-bit picture carries both.
    const Case cases[] = {
        {DecodeStatus::Complete, 8, 0},
        {DecodeStatus::Complete, 24, 0},
        {DecodeStatus::Complete, 32, TESSALY_PICTURE_ALPHA},
        {DecodeStatus::Damaged, 8, TESSALY_PICTURE_DAMAGED},
        {DecodeStatus::Damaged, 32, TESSALY_PICTURE_DAMAGED | TESSALY_PICTURE_ALPHA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OwnPlugInState(c.status, c.bits), c.want)
            << static_cast<int>(c.status) << " " << c.bits;

    // Compares addresses: the lookup must return the table's own element, and the order of the
    // table is fixed by these three lines.
    EXPECT_EQ(OwnPlugInNamed("ifvsp.spi"), &OwnPlugIns()[0]);
    EXPECT_EQ(OwnPlugInNamed("ifpms.spi"), &OwnPlugIns()[1]);
    EXPECT_EQ(OwnPlugInNamed("ifqnt.spi"), &OwnPlugIns()[2]);
    // The lookup is case-sensitive, and an unknown name gives null.
    EXPECT_EQ(OwnPlugInNamed("IFVSP.SPI"), nullptr);
    EXPECT_EQ(OwnPlugInNamed("other.spi"), nullptr);
    // The plug-ins built from the table report its texts.
    for (const OwnPlugIn& plugin : OwnPlugIns()) {
        SCOPED_TRACE(plugin.file_name);
        TSusiePlugIn host;
        // Has to be an ASSERT, as the next line dereferences the first loaded plug-in.
        ASSERT_EQ(host.LoadPlugIns((test::BinDir() / plugin.file_name).string()), 1);
        const TPlug& plug = *host.GetPlug(0);
        EXPECT_EQ(plug.About, plugin.about);
        EXPECT_EQ(plug.TypeName, plugin.type_name);
        EXPECT_NE(plug.PictureState, nullptr);
    }
}

} // namespace
} // namespace tessaly
