// The project's own plug-ins ifvsp.spi, ifpms.spi and ifqnt.spi, loaded from the build's program
// folder as the program loads them.
#include "base/ByteReader.h"
#include "picture/PictureDecoder.h"
#include "picture/dib/BmpWriter.h"
#include "picture/dib/Dib.h"
#include "picture/qnt/QntEncoder.h"
#include "pluginhost/PluginHost.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/PmsBuilder.h"
#include "support/QntBuilder.h"
#include "support/TestData.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::BinDir;

// LoadPlugIns receives the full path of a single file in these tests, so a result of 1 means that
// this very plug-in was loaded.
std::string PlugInPath(const char* name) {
    return (BinDir() / name).string();
}

struct FixturePicture {
    std::string archive;
    int index;
};

// Keeps the archive and index and not the bytes; the test reads each picture when it gets to it.
// Entries without an "image" record have no reference to compare with and are left out.
std::vector<FixturePicture> FixturePictures() {
    std::vector<FixturePicture> pictures;
    for (const auto& archive : test::Manifest()["archives"])
        for (const auto& entry : archive["entries"])
            if (entry.contains("image"))
                pictures.push_back({archive["path"].get<std::string>(), entry["index"].get<int>()});
    return pictures;
}

// Every fixture picture through the host and its plug-ins (ifvsp.spi for all but QNT, ifpms.spi
// for `PM` pictures, ifqnt.spi for QNT), compared pixel for pixel with its reference PNG and with
// the core decoder's picture, and the BMP file written from it read back by stb_image.
TEST(SusiePlugins, EveryFixturePictureMatchesItsReference) {
    // Counts pairs of picture and plug-in, so a PMS picture that goes through two plug-ins counts
    // twice.
    int checked = 0;
    for (const FixturePicture& picture : FixturePictures()) {
        const auto& entry = test::ManifestEntry(picture.archive, picture.index);
        const auto& image = entry["image"];
        const std::string type = entry["type"].get<std::string>();
        SCOPED_TRACE(picture.archive + " " + entry["name"].get<std::string>());
        const Bytes data = test::ManifestEntryBytes(picture.archive, picture.index);
        const test::RgbaImage reference =
            test::LoadPngRgba(test::FixturePath(image["reference_png"].get<std::string>()));

        std::vector<const char*> plugins = {"ifvsp.spi"};
        if (type == "pms8" || type == "pms16")
            plugins.push_back("ifpms.spi");
        if (type == "qnt")
            plugins = {"ifqnt.spi"};
        // QNT: 32 bits with alpha, 24 without.
        const int want_bits = type == "pms16" ? 32
                              : type == "qnt" ? (image["has_alpha"].get<bool>() ? 32 : 24)
                                              : 8;
        // The core's picture is decoded once and serves as the yardstick for every plug-in that
        // reads this fixture.
        Bitmap core;
        ASSERT_EQ(DecodePicture(data, core), DecodeStatus::Complete);
        for (const char* name : plugins) {
            SCOPED_TRACE(name);
            TSusiePlugIn host;
            ASSERT_EQ(host.LoadPlugIns(PlugInPath(name)), 1);
            Bitmap bitmap;
            // The host returns -1 for a decoded picture and 0 for one that the plug-in turns down.
            ASSERT_EQ(
                host.GetPictureFromStream(data, static_cast<std::int64_t>(data.size()), &bitmap),
                -1);
            // 16-bit PMS is expected at 32 bits whether or not it carries alpha; the kinds that
            // are neither that nor QNT stay at 8 bits with a palette.
            EXPECT_EQ(bitmap.bits, want_bits);
            EXPECT_EQ(bitmap, core);
            ASSERT_EQ(bitmap.width, reference.width);
            ASSERT_EQ(bitmap.height, reference.height);
            const Bytes rgba = test::BitmapRgba(bitmap);
            EXPECT_EQ(rgba, reference.rgba);
            EXPECT_EQ(test::Sha256Hex(rgba), image["rgba_sha256"].get<std::string>());
            // The RGBA comparison cannot tell two indexes with the same colour apart, so 8-bit
            // pictures have their index bytes checked too.
            if (bitmap.bits == 8) {
                EXPECT_EQ(test::Sha256Hex(bitmap.pixels), image["pixel_sha256"].get<std::string>());
            }
            // Reads the BMP with a decoder other than the project's own, so a mistake shared by
            // the project's writer and reader cannot hide.
            const test::RgbaImage written = test::DecodeImageRgba(BmpFromBitmap(bitmap));
            EXPECT_EQ(written.rgba, reference.rgba);
            // The BMP has to say for itself whether it holds alpha: four channels with it, three
            // without.
            if (type == "qnt") {
                EXPECT_EQ(written.file_channels, image["has_alpha"].get<bool>() ? 4 : 3);
            }
            ++checked;
        }
    }
    // Without this total, an empty or shortened manifest would let the test pass with little or
    // nothing compared. Adding a fixture picture means changing the number.
    EXPECT_EQ(checked, 18 + 11);
}

TEST(SusiePlugins, PmsPlugInRefusesVspAndLegacyPictures) {
    TSusiePlugIn host;
    ASSERT_EQ(host.LoadPlugIns(PlugInPath("ifpms.spi")), 1);
    // Entries 1 and 2 are VSP and 4 is a legacy PMS; entry 3, the 8-bit PMS, is left out because
    // this plug-in does read it.
    for (int index : {1, 2, 4}) {
        SCOPED_TRACE(index);
        const Bytes data = test::ManifestEntryBytes("archives/FIXCG.DAT", index);
        Bitmap bitmap;
        EXPECT_EQ(host.GetPictureFromStream(data, static_cast<std::int64_t>(data.size()), &bitmap),
                  0);
        // A refusal must leave the caller's bitmap as it was, here empty.
        EXPECT_TRUE(bitmap.empty());
    }
}

// ifqnt.spi reads QNT alone, and the other two no QNT.
TEST(SusiePlugins, EachPlugInRefusesTheKindsItDoesNotRead) {
    struct Case {
        const char* plugin;
        const char* archive;
        int index;
    };
    const Case cases[] = {
        {"ifqnt.spi", "archives/FIXCG.DAT", 1}, // VSP
        {"ifqnt.spi", "archives/FIXCG.DAT", 3}, // 8-bit PMS
        {"ifqnt.spi", "archives/FIXCG.DAT", 4}, // legacy PMS
        {"ifqnt.spi", "archives/FIXA.ALD", 4},  // 16-bit PMS with alpha
        {"ifvsp.spi", "archives/FIXQA.ALD", 1}, {"ifvsp.spi", "archives/FIXQA.ALD", 2},
        {"ifpms.spi", "archives/FIXQA.ALD", 1}, {"ifpms.spi", "archives/FIXQA.ALD", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + " " + c.archive + " " + std::to_string(c.index));
        TSusiePlugIn host;
        ASSERT_EQ(host.LoadPlugIns(PlugInPath(c.plugin)), 1);
        const Bytes data = test::ManifestEntryBytes(c.archive, c.index);
        // IsSupported takes a bare pointer without a length, so it must get a buffer of the full
        // header size. A picture shorter than that is padded with zeros, where passing its own
        // bytes would let the plug-in read past their end.
        Bytes head(SPI_SUPPORT_HEADER_SIZE, 0);
        std::copy_n(data.begin(), std::min(data.size(), head.size()), head.begin());
        // Asked directly as well as through the host, since a plug-in could claim a picture here
        // and fail only when decoding it.
        EXPECT_EQ(host.GetPlug(0)->IsSupported("picture", head.data()), 0);
        Bitmap bitmap;
        EXPECT_EQ(host.GetPictureFromStream(data, static_cast<std::int64_t>(data.size()), &bitmap),
                  0);
        EXPECT_TRUE(bitmap.empty());
    }
}

// QNT pictures the fixtures do not hold, through ifqnt.spi and through the core decoder: the
// same picture, damaged ones too; what the core refuses the plug-in does not decode.
TEST(SusiePlugins, QntPlugInGivesTheCoreDecodersPicture) {
    // The factors keep each channel in range: 8 * 28 = 224, 6 * 36 = 216, and an alpha of at most
    // 208. The pixels on the diagonal x + y = 6 are fully transparent while their colours differ
    // from zero, which shows whether colour under zero alpha survives.
    const Bitmap rgba = test::DrawTrue(9, 7, 32, [](int x, int y) {
        return test::Rgba{static_cast<std::uint8_t>(x * 28), static_cast<std::uint8_t>(y * 36),
                          static_cast<std::uint8_t>(test::Noise(x, y)),
                          static_cast<std::uint8_t>(x + y == 6 ? 0 : 200 + x)};
    });
    // Both sides are odd, and alpha 255 throughout makes a 24-bit picture.
    const Bitmap rgb = test::DrawTrue(5, 3, 24, [](int x, int y) {
        return test::Rgba{static_cast<std::uint8_t>(test::Noise(x, y)), 7,
                          static_cast<std::uint8_t>(40 * y), 255};
    });
    // A colour stream that stops after its first 40 inflated bytes.
    Bytes planes(10 * 8 * 3);
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<std::uint8_t>(i * 7);
    std::size_t flushed = 0;
    Bytes cut = test::Deflate(planes, 40, &flushed);
    // Keeps only the part up to the flush point, so the stream has no proper end and the decoder
    // runs out after 40 of the 240 bytes.
    cut.resize(flushed);
    // The colour stream is left empty, so the picture has to be made from the alpha stream alone.
    const Bytes alpha_only = test::MakeQnt({.width = 3, .height = 2}, {},
                                           test::Deflate(test::Hex("10 F0 00 00 20 30 00 00")));
    struct Case {
        const char* name;
        Bytes file;
        DecodeStatus want_status; // of the core decoder
        int want_bits;
    };
    // In the last case pixel_size says 900 bytes while the packed stream of 12 zeros is far
    // shorter, so the block would reach past the end of the file.
    const Case cases[] = {
        {"with alpha", EncodeQnt(rgba, {}), DecodeStatus::Complete, 32},
        {"opaque, odd sides", EncodeQnt(rgb, {}), DecodeStatus::Complete, 24},
        {"colour stream cut short", test::MakeQnt({.width = 10, .height = 8}, cut),
         DecodeStatus::Damaged, 24},
        {"alpha only, as grey levels", alpha_only, DecodeStatus::Complete, 32},
        {"version 2",
         test::MakeQnt({.version = 2, .width = 2, .height = 1}, test::Deflate(Bytes(12))),
         DecodeStatus::Refused, 0},
        {"blocks past the end",
         test::MakeQnt({.width = 2, .height = 1, .pixel_size = 900}, test::Deflate(Bytes(12))),
         DecodeStatus::Refused, 0},
    };
    // One host serves all the cases, so the alpha-only picture is decoded right after a damaged
    // one and the second refusal follows the first. A plug-in that kept state between calls would
    // show it here.
    TSusiePlugIn host;
    ASSERT_EQ(host.LoadPlugIns(PlugInPath("ifqnt.spi")), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap core;
        ASSERT_EQ(DecodePicture(c.file, core), c.want_status);
        Bitmap bitmap;
        const int result =
            host.GetPictureFromStream(c.file, static_cast<std::int64_t>(c.file.size()), &bitmap);
        // want_bits is not looked at for refused files, which is why it is 0 in the table.
        if (c.want_status == DecodeStatus::Refused) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(bitmap.empty());
            continue;
        }
        // A damaged picture also gives -1: the host hands over what could be decoded, and the
        // result alone does not tell damaged from complete.
        ASSERT_EQ(result, -1);
        EXPECT_EQ(bitmap.bits, c.want_bits);
        EXPECT_EQ(bitmap, core);
    }
}

TEST(SusiePlugins, InformationTexts) {
    struct Case {
        const char* plugin;
        const char* extensions;
    };
    const Case cases[] = {
        {"ifvsp.spi", "*.VSP;*.PMS"}, {"ifpms.spi", "*.PMS"}, {"ifqnt.spi", "*.QNT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        TSusiePlugIn host;
        // Loading must have succeeded before GetPlug(0) is dereferenced, hence the ASSERT.
        ASSERT_EQ(host.LoadPlugIns(PlugInPath(c.plugin)), 1);
        const TPlug& plug = *host.GetPlug(0);
        EXPECT_EQ(plug.ApiVersion, "00IN");
        EXPECT_EQ(plug.Extensions, c.extensions);
        EXPECT_FALSE(plug.About.empty());
        EXPECT_FALSE(plug.TypeName.empty());
        // The host looks these entry points up by name; a null pointer here means that the plug-in
        // does not export the function.
        ASSERT_NE(plug.GetPictureInfo, nullptr);
        ASSERT_NE(plug.IsSupported, nullptr);
        ASSERT_NE(plug.GetPreview, nullptr);
        // A short buffer gets a cut, terminated text.
        char small[3] = {'x', 'x', 'x'};
        // Three bytes have room for two characters of "00IN" and the terminator. The result counts
        // the characters without the terminator, so it is 2.
        EXPECT_EQ(plug.GetPluginInfo(0, small, 3), 2);
        EXPECT_STREQ(small, "00");
        // Text number 9 does not exist for these plug-ins, and 0 says so.
        EXPECT_EQ(plug.GetPluginInfo(9, small, 3), 0);
    }
}

// IsSupported answers from the first bytes, GetPictureInfo reports the header, and GetPicture
// also takes a file name with the picture's offset in it (flags 0).
TEST(SusiePlugins, EntryPointsOnFileNamesAndFirstBytes) {
    // The expected box and depth are those of the picture's header, not of the decoded bitmap: a
    // VSP reports 4 bits though it decodes to 8, and QNT reports 24 even where alpha makes the
    // bitmap 32. Rows that are not supported leave these fields 0, and they are not compared.
    struct Case {
        const char* plugin;
        const char* archive;
        int index;
        bool want_supported;
        int want_left, want_top, want_width, want_height, want_depth;
    };
    const char* const cg = "archives/FIXCG.DAT";
    const char* const qnt = "archives/FIXQA.ALD";
    const Case cases[] = {
        {"ifvsp.spi", cg, 2, true, 16, 8, 96, 48, 4},
        {"ifvsp.spi", cg, 3, true, 0, 0, 48, 32, 8},
        {"ifvsp.spi", cg, 4, true, 5, 3, 33, 17, 8},
        {"ifpms.spi", cg, 2, false, 0, 0, 0, 0, 0},
        {"ifpms.spi", cg, 3, true, 0, 0, 48, 32, 8},
        {"ifqnt.spi", qnt, 1, true, 0, 0, 33, 19, 24},
        {"ifqnt.spi", qnt, 2, true, 16, 8, 64, 48, 24},
        {"ifqnt.spi", cg, 3, false, 0, 0, 0, 0, 0},
    };
    // Created outside the loop, so the folder lasts for the whole test; each case overwrites the
    // same file in it.
    const test::TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + " " + c.archive + " " + std::to_string(c.index));
        TSusiePlugIn host;
        ASSERT_EQ(host.LoadPlugIns(PlugInPath(c.plugin)), 1);
        const TPlug& plug = *host.GetPlug(0);
        const Bytes data = test::ManifestEntryBytes(c.archive, c.index);
        Bytes head(SPI_SUPPORT_HEADER_SIZE, 0);
        std::copy_n(data.begin(), std::min(data.size(), head.size()), head.begin());
        EXPECT_EQ(plug.IsSupported("picture", head.data()) != 0, c.want_supported);

        // The picture 100 bytes into a file.
        Bytes file(100 + data.size(), 0xEE);
        std::copy(data.begin(), data.end(), file.begin() + 100);
        const std::string path = (temp.path() / "pictures.bin").string();
        test::WriteFileBytes(path, file);

        SusiePictureInfo info{};
        const std::int32_t info_result =
            plug.GetPictureInfo(path.c_str(), 100, SPI_INPUT_FILE, &info);
        void* header = nullptr;
        void* pixels = nullptr;
        // The progress callback is null here, which the plug-in must accept.
        const std::int32_t result =
            plug.GetPicture(path.c_str(), 100, SPI_INPUT_FILE, &header, &pixels, nullptr, 0);
        // Both entry points must call the format unknown rather than the data broken. No block was
        // handed out, so there is nothing to free before the next case.
        if (!c.want_supported) {
            EXPECT_EQ(info_result, SPI_UNKNOWN_FORMAT);
            EXPECT_EQ(result, SPI_UNKNOWN_FORMAT);
            EXPECT_EQ(header, nullptr);
            continue;
        }
        ASSERT_EQ(info_result, SPI_SUCCESS);
        EXPECT_EQ(info.left, c.want_left);
        EXPECT_EQ(info.top, c.want_top);
        EXPECT_EQ(info.width, c.want_width);
        EXPECT_EQ(info.height, c.want_height);
        EXPECT_EQ(info.colorDepth, c.want_depth);
        ASSERT_EQ(result, SPI_SUCCESS);
        // The blocks' sizes as the header gives them: a colour table below 16 bits.
        const std::uint8_t* header_bytes = static_cast<const std::uint8_t*>(header);
        // Bytes 14 and 15 of a BITMAPINFOHEADER hold the bits per pixel, low byte first. They are
        // read from the block itself because want_depth may differ from the depth of the decoded
        // picture.
        const std::size_t bits = header_bytes[14] | header_bytes[15] << 8;
        Bitmap from_file;
        // GetPicture returns bare pointers, so both sizes are worked out here: 40 header bytes
        // plus 256 * 4 = 1024 for the colour table, and rows padded to four bytes. The 33 x 17
        // picture at 8 bits takes 36 * 17 = 612 bytes.
        EXPECT_TRUE(BitmapFromSusie({header_bytes, 40u + (bits <= 8 ? 1024u : 0u)},
                                    {static_cast<const std::uint8_t*>(pixels),
                                     DibRowSize(static_cast<std::size_t>(c.want_width), bits) *
                                         static_cast<std::size_t>(c.want_height)},
                                    from_file));
        // The caller owns both blocks once GetPicture succeeds. They can go now because the
        // comparison below uses only from_file.
        std::free(header);
        std::free(pixels);
        Bitmap from_memory;
        ASSERT_EQ(
            host.GetPictureFromStream(data, static_cast<std::int64_t>(data.size()), &from_memory),
            -1);
        // The road through a file with an offset and the road through memory must lead to the same
        // picture.
        EXPECT_EQ(from_file, from_memory);
    }
}

TEST(SusiePlugins, ProgressCanStopTheDecoding) {
    TSusiePlugIn host;
    ASSERT_EQ(host.LoadPlugIns(PlugInPath("ifvsp.spi")), 1);
    const Bytes data = test::ManifestEntryBytes("archives/FIXCG.DAT", 1);
    void* header = nullptr;
    void* pixels = nullptr;
    // A result other than 0 from the callback asks the plug-in to stop, so this one ends the
    // decoding at its first call.
    const auto stop = [](std::int32_t, std::int32_t, std::intptr_t) -> std::int32_t { return 1; };
    // For memory input the first argument is the address of the data and the second its length,
    // where file input has a name and an offset.
    EXPECT_EQ(host.GetPlug(0)->GetPicture(reinterpret_cast<const char*>(data.data()),
                                          static_cast<std::intptr_t>(data.size()), SPI_INPUT_MEMORY,
                                          &header, &pixels, stop, 0),
              SPI_ABORTED);
    // Both pointers must still be null after an abort, as the caller would otherwise have blocks
    // to free.
    EXPECT_EQ(header, nullptr);
    EXPECT_EQ(pixels, nullptr);
}

// A picture that declares more than its data could give: both plug-ins answer broken data
// from their header and decoding entry points and hand back no blocks.
TEST(SusiePlugins, PicturesTooLargeForTheirDataAreBrokenData) {
    // 16384 x 16384 is 268435456 pixels, declared over two bytes of data. Taking the header at its
    // word would mean allocating hundreds of megabytes before finding out that the data is
    // missing.
    const Bytes eight = test::MakePms8(16384, 16384, Bytes{1, 2});
    const Bytes sixteen = test::TinyPms16(16384, 16384);
    struct Case {
        const char* plugin;
        const Bytes* data;
    };
    const Case cases[] = {{"ifpms.spi", &sixteen}, {"ifpms.spi", &eight}, {"ifvsp.spi", &eight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        TSusiePlugIn host;
        ASSERT_EQ(host.LoadPlugIns(PlugInPath(c.plugin)), 1);
        const TPlug& plug = *host.GetPlug(0);
        const char* bytes = reinterpret_cast<const char*>(c.data->data());
        const auto size = static_cast<std::intptr_t>(c.data->size());
        SusiePictureInfo info{};
        // The header entry point must refuse too, so a host that sizes its buffers from
        // GetPictureInfo never sees the huge dimensions. The answer is broken data and not an
        // unknown format, because the picture's kind is recognised.
        EXPECT_EQ(plug.GetPictureInfo(bytes, size, SPI_INPUT_MEMORY, &info), SPI_BROKEN_DATA);
        void* header = nullptr;
        void* pixels = nullptr;
        EXPECT_EQ(plug.GetPicture(bytes, size, SPI_INPUT_MEMORY, &header, &pixels, nullptr, 0),
                  SPI_BROKEN_DATA);
        EXPECT_EQ(header, nullptr);
        EXPECT_EQ(pixels, nullptr);
    }
}

} // namespace
} // namespace tessaly
