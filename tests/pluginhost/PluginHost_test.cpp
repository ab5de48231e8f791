/*
 * Exercises the plug-in host from loading plug-ins to finished bitmaps, using small test libraries
 * built in several variants. Most tests build "ECHO" data with Header and Echo, load a plug-in
 * into a fresh TSusiePlugIn and decode through it, so the expected pixels follow directly from the
 * bytes put in. Others call PaletteFromHeader and BitmapFromSusie without a plug-in, to test the
 * conversion of header and pixel blocks alone. Plug-ins must be loaded before decoding, and the
 * order of loading is the order in which they are tried. The older entry points answer -1 for a
 * decoded picture and 0 for none, while unreadable files and blocks that are too small raise
 * errors with a message.
 */
#include "base/ByteReader.h"
#include "base/Error.h"
#include "pluginhost/PluginHost.h"
#include "support/ErrorMessage.h"
#include "support/TestData.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Bytes = std::vector<std::uint8_t>;

// The folder is fixed when the tests are compiled, and the variant picks the library: "decode"
// gives test_decode.spi in that folder.
fs::path TestPlugin(const std::string& variant) {
    return fs::path(TESSALY_TEST_PLUGIN_DIR) / ("test_" + variant + ".spi");
}

// Asks the loaded library itself for its call count through its TestCalls export. A library
// without that export gives -1, which cannot be mistaken for a plug-in that was never called (0).
int CallsOf(TPlug& plug) {
    auto calls = plug.Module.SymbolAs<int (*)()>("TestCalls");
    return calls != nullptr ? calls() : -1;
}

// "ECHO" data for the decoding test plug-in: it hands back exactly these two blocks.
Bytes Echo(const Bytes& header, const Bytes& pixels) {
    // Twelve bytes come first: the tag, the header size at offset 4 and the pixel size at offset
    // 8. The two blocks follow without a gap, so a 40-byte header with 4 bytes of pixels makes 56
    // bytes in all.
    Bytes data = {'E', 'C', 'H', 'O', 0, 0, 0, 0, 0, 0, 0, 0};
    put_u32(&data[4], static_cast<std::uint32_t>(header.size()));
    put_u32(&data[8], static_cast<std::uint32_t>(pixels.size()));
    data.insert(data.end(), header.begin(), header.end());
    data.insert(data.end(), pixels.begin(), pixels.end());
    return data;
}

// A 40-byte bitmap header with a colour table of `table` entries (entry i = blue i, green
// 2i, red 3i) or, for bit fields, the three masks.
Bytes Header(int width, int height, int bpp, std::uint32_t clr_used = 0, std::size_t table = 0,
             std::uint32_t size_image = 0, std::uint32_t compression = 0,
             std::vector<std::uint32_t> masks = {}) {
    // The arguments are written as given and not checked against each other, which lets a test
    // declare 256 colours in `clr_used` and supply only 255 in `table`. A negative height survives
    // the cast as its two's complement bit pattern (-2 becomes 0xFFFFFFFE) and marks rows stored
    // top-down.
    Bytes h(40, 0);
    put_u32(&h[0], 40);
    put_u32(&h[4], static_cast<std::uint32_t>(width));
    put_u32(&h[8], static_cast<std::uint32_t>(height));
    put_u16(&h[12], 1);
    put_u16(&h[14], static_cast<std::uint16_t>(bpp));
    put_u32(&h[16], compression);
    put_u32(&h[20], size_image);
    put_u32(&h[32], clr_used);
    // The casts keep the low byte only, so large entries wrap: entry 100 has green 200 but red 300
    // - 256 = 44. Tests that compare colours use low entries, where nothing wraps.
    for (std::size_t i = 0; i < table; ++i) {
        h.push_back(static_cast<std::uint8_t>(i));
        h.push_back(static_cast<std::uint8_t>(2 * i));
        h.push_back(static_cast<std::uint8_t>(3 * i));
        h.push_back(0);
    }
    for (std::uint32_t mask : masks) {
        // The block must grow before the write, since put_u32 fills bytes that already exist; the
        // mask then lands in the last four.
        h.resize(h.size() + 4);
        put_u32(&h[h.size() - 4], mask);
    }
    return h;
}

// LoadPlugIns returns how many plug-ins it added. Whatever cannot be used, be it a wrong library,
// a text file or a missing path, counts as 0 and raises no error.
TEST(TSPlug, LoadPlugInsAddsOnlyImagePlugInsWithGetPicture) {
    struct Case {
        const char* name;
        fs::path path;
        int want;
    };
    TempDir temp;
    // The file exists and has the right extension, so only its content can keep it from being
    // loaded.
    test::WriteFileBytes(temp.path() / "text.spi", Bytes{'n', 'o', 't', ' ', 'E', 'L', 'F'});
    const Case cases[] = {
        {"a decoding plug-in", TestPlugin("decode"), 1},
        {"a refusing plug-in", TestPlugin("reject"), 1},
        {"another API version than 00IN", TestPlugin("no00in"), 0},
        {"no GetPicture", TestPlugin("nogetpicture"), 0},
        {"not a library", temp.path() / "text.spi", 0},
        {"no such file", temp.path() / "missing.spi", 0},
        {"no such folder", temp.path() / "missing" / "*.spi", 0},
        {"a folder", temp.path(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case keeps the list size equal to what this one call added.
        TSusiePlugIn host;
        EXPECT_EQ(host.LoadPlugIns(c.path.string()), c.want);
        EXPECT_EQ(host.PlugList.size(), static_cast<std::size_t>(c.want));
    }
}

// The result counts plug-ins newly added, not those found, so a repeated path gives 0 and leaves
// the list alone. Unloading empties the list, after which the same path counts as new again.
TEST(TSPlug, SamePathTwiceIsLoadedOnce) {
    TSusiePlugIn host;
    EXPECT_EQ(host.LoadPlugIns(TestPlugin("decode").string()), 1);
    EXPECT_EQ(host.LoadPlugIns(TestPlugin("decode").string()), 0);
    ASSERT_EQ(host.PlugList.size(), 1u);
    EXPECT_EQ(host.LoadPlugIns(TestPlugin("reject").string()), 1);
    EXPECT_EQ(host.PlugList.size(), 2u);
    host.UnloadPlugIns();
    EXPECT_TRUE(host.PlugList.empty());
    EXPECT_EQ(host.LoadPlugIns(TestPlugin("decode").string()), 1);
}

// Of the entries directly in the folder, two should load. The hidden file, the .txt file and the
// folder named like a plug-in are not taken, and c_archive.spi matches the pattern but has the
// wrong API version.
TEST(TSPlug, PatternSearchTakesFilesInNameOrderAndSkipsHiddenFilesAndFolders) {
    TempDir temp;
    const fs::path& dir = temp.path();
    fs::copy_file(TestPlugin("decode"), dir / "b_decode.spi");
    // Copied after b_decode.spi but expected first in the list, so the order has to come from the
    // names. The upper-case extension must match the lower-case pattern too; the search for d*.SPI
    // below checks the opposite case.
    fs::copy_file(TestPlugin("reject"), dir / "a_reject.SPI");
    fs::copy_file(TestPlugin("decode"), dir / ".hidden.spi");
    fs::copy_file(TestPlugin("no00in"), dir / "c_archive.spi");
    fs::copy_file(TestPlugin("decode"), dir / "decode.txt");
    fs::create_directory(dir / "d_folder.spi");
    // A folder name longer than any fixed path buffer.
    const fs::path deep = dir / std::string(200, 'x') / std::string(200, 'y');
    // Two levels of 200 characters are used because common file systems limit a single name to 255
    // bytes. The search of the parent folder must not descend to the plug-in placed here.
    fs::create_directories(deep);
    fs::copy_file(TestPlugin("decode"), deep / "deep.spi");

    TSusiePlugIn host;
    ASSERT_EQ(host.LoadPlugIns((dir / "*.spi").string()), 2);
    ASSERT_EQ(host.PlugList.size(), 2u);
    EXPECT_EQ(host.GetPlug(0)->FilePath, (dir / "a_reject.SPI").string());
    EXPECT_EQ(host.GetPlug(1)->FilePath, (dir / "b_decode.spi").string());
    // An index past the end or below zero gives a null pointer, so callers can test the result
    // instead of checking the range first.
    EXPECT_EQ(host.GetPlug(2), nullptr);
    EXPECT_EQ(host.GetPlug(-1), nullptr);
    const TPlug& plug = *host.GetPlug(1);
    EXPECT_EQ(plug.ApiVersion, "00IN");
    EXPECT_EQ(plug.About, "test plug-in");
    EXPECT_EQ(plug.Extensions, "*.TST;*.ECHO");
    EXPECT_EQ(plug.TypeName, "Test pictures");
    EXPECT_NE(plug.GetPicture, nullptr);
    EXPECT_NE(plug.IsSupported, nullptr);
    // The preview function is optional: a plug-in that lacks it is still loaded, and its pointer
    // stays null.
    EXPECT_EQ(plug.GetPreview, nullptr);

    // Both matches are already in the list, so nothing is added. The next search adds deep.spi
    // although it is a copy of the same library as b_decode.spi: plug-ins are told apart by path,
    // not by content.
    EXPECT_EQ(host.LoadPlugIns((dir / "*.spi").string()), 0);
    EXPECT_EQ(host.LoadPlugIns((deep / "d*.SPI").string()), 1);
    EXPECT_EQ(host.LoadPlugIns((dir / "*.none").string()), 0);
    EXPECT_EQ(host.PlugList.size(), 3u);
}

// With a missing argument the host has to answer 0 before it reaches a plug-in. The return value
// alone would not show that, hence the look at the plug-in's own count.
TEST(TSPlug, MissingDataOrBitmapCallsNoPlugIn) {
    TSusiePlugIn host;
    Bitmap bitmap;
    const Bytes data = Echo(Header(1, 1, 24), Bytes(4, 0));
    EXPECT_EQ(host.GetPictureFromMemory(data.data(), 16, &bitmap), 0); // empty list
    ASSERT_EQ(host.LoadPlugIns(TestPlugin("decode").string()), 1);
    EXPECT_EQ(host.GetPictureFromMemory(nullptr, 16, &bitmap), 0);
    EXPECT_EQ(host.GetPictureFromMemory(data.data(), 16, nullptr), 0);
    EXPECT_EQ(CallsOf(*host.GetPlug(0)), 0);
    EXPECT_TRUE(bitmap.empty());
}

// The refusing plug-in is loaded first, so the decoding one is reached only if the host goes on
// after a refusal. A count of 1 for each shows that both were tried, once.
TEST(TSPlug, FirstPlugInThatDecodesWinsAndProgressIsReported) {
    TSusiePlugIn host;
    ASSERT_EQ(host.LoadPlugIns(TestPlugin("reject").string()), 1);
    ASSERT_EQ(host.LoadPlugIns(TestPlugin("decode").string()), 1);
    std::vector<std::pair<int, int>> progress;
    // The callback holds references to `progress` and `host`, so both must live until decoding is
    // over. The reports have to arrive in order, 1 of 2 and then 2 of 2, with none besides.
    host.OnWorking = [&](TSusiePlugIn& sender, std::int32_t num, std::int32_t denom) {
        EXPECT_EQ(&sender, &host);
        progress.emplace_back(num, denom);
    };
    const Bytes data = Echo(Header(1, 1, 24), Bytes{1, 2, 3, 0});
    Bitmap bitmap;
    EXPECT_EQ(host.GetPictureFromStream(data, static_cast<std::int64_t>(data.size()), &bitmap), -1);
    EXPECT_EQ(CallsOf(*host.GetPlug(0)), 1);
    EXPECT_EQ(CallsOf(*host.GetPlug(1)), 1);
    EXPECT_EQ(bitmap.bits, 24);
    // The plug-in's row is padded to four bytes, the bitmap's is not: one 24-bit pixel keeps 1, 2,
    // 3 and drops the padding 0.
    EXPECT_EQ(bitmap.pixels, (Bytes{1, 2, 3}));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

// "ECHO" data for the state test plug-in: the two blocks and the state it reports after them.
Bytes EchoWithState(const Bytes& header, const Bytes& pixels, std::uint32_t state) {
    // The state goes after both blocks, outside the sizes Echo has written, so the "decode"
    // variant can take the same data and ignore it. For a 40-byte header and 8 bytes of pixels it
    // starts at offset 60 and the data ends at 64.
    Bytes data = Echo(header, pixels);
    data.resize(data.size() + 4);
    put_u32(&data[data.size() - 4], state);
    return data;
}

// The project's own TessalyPictureState, where a plug-in has it, tells damage and whether a
// 32-bit alpha of 0 everywhere is the picture's (fully transparent); a plug-in without it is
// read as the contract says: whole, and such an alpha means opaque.
TEST(TSPlug, ThePictureStateExportTellsDamageAndRealAlpha) {
    // Two 32-bit pixels (B, G, R, A) with alpha 0 everywhere, and one with some alpha.
    const Bytes clear = {10, 20, 30, 0, 40, 50, 60, 0};
    // One non-zero alpha is enough for the whole plane to count as real: the first pixel then
    // keeps its alpha of 0 and does not become opaque.
    const Bytes some = {10, 20, 30, 0, 40, 50, 60, 128};
    struct Case {
        const char* name;
        const char* variant;
        const Bytes* pixels;
        std::uint32_t state;
        DecodeStatus want_status;
        Bytes want_pixels;
    };
    // The two flags work independently. The alpha flag decides whether zeros stay 0 or become 255,
    // and the damage flag changes only the status, never the pixels.
    const Case cases[] = {
        {"no export, alpha 0 everywhere",
         "decode",
         &clear,
         0,
         DecodeStatus::Complete,
         {10, 20, 30, 255, 40, 50, 60, 255}},
        {"no export, some alpha", "decode", &some, 0, DecodeStatus::Complete, some},
        {"no export, state bytes ignored",
         "decode",
         &clear,
         TESSALY_PICTURE_DAMAGED | TESSALY_PICTURE_ALPHA,
         DecodeStatus::Complete,
         {10, 20, 30, 255, 40, 50, 60, 255}},
        {"export, nothing told",
         "state",
         &clear,
         0,
         DecodeStatus::Complete,
         {10, 20, 30, 255, 40, 50, 60, 255}},
        {"export, the alpha is the picture's", "state", &clear, TESSALY_PICTURE_ALPHA,
         DecodeStatus::Complete, clear},
        {"export, damaged", "state", &some, TESSALY_PICTURE_DAMAGED, DecodeStatus::Damaged, some},
        {"export, damaged with its own alpha", "state", &clear,
         TESSALY_PICTURE_DAMAGED | TESSALY_PICTURE_ALPHA, DecodeStatus::Damaged, clear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSusiePlugIn host;
        ASSERT_EQ(host.LoadPlugIns(TestPlugin(c.variant).string()), 1);
        // Makes sure that the rows named "no export" really run without the function and the
        // others with it; otherwise the expected pixels would prove nothing.
        EXPECT_EQ(host.GetPlug(0)->PictureState != nullptr, std::string(c.variant) == "state");
        const Bytes data = EchoWithState(Header(2, 1, 32), *c.pixels, c.state);
        Bitmap bitmap;
        ASSERT_EQ(host.DecodeFromMemory(data, bitmap), c.want_status);
        EXPECT_EQ(bitmap.bits, 32);
        EXPECT_EQ(bitmap.pixels, c.want_pixels);
        // The older entry point decodes alike and says only that it did.
        Bitmap again;
        // The result is -1 for the damaged rows of the table as well, so a caller who needs to
        // know about damage has to use DecodeFromMemory.
        EXPECT_EQ(
            host.GetPictureFromMemory(data.data(), static_cast<std::int64_t>(data.size()), &again),
            -1);
        EXPECT_EQ(again, bitmap);
        // So does the one-picture road of the archive reader.
        Bitmap once;
        // Takes the plug-in's path instead of a host with a loaded list, and must give the same
        // status and the same bitmap.
        EXPECT_EQ(DecodePictureWithPlugIn(TestPlugin(c.variant), data, once), c.want_status);
        EXPECT_EQ(once, bitmap);
    }
    // A refusal is a refusal, whatever a plug-in's state said before.
    TSusiePlugIn host;
    ASSERT_EQ(host.LoadPlugIns(TestPlugin("state").string()), 1);
    Bitmap bitmap;
    const Bytes damaged = EchoWithState(Header(2, 1, 32), some, TESSALY_PICTURE_DAMAGED);
    // The same loaded plug-in is used twice. The 0x55 bytes carry no "ECHO" tag and are refused,
    // and the damage told for the first picture must not turn that refusal into Damaged.
    ASSERT_EQ(host.DecodeFromMemory(damaged, bitmap), DecodeStatus::Damaged);
    EXPECT_EQ(host.DecodeFromMemory(Bytes(64, 0x55), bitmap), DecodeStatus::Refused);
}

TEST(TSPlug, NoPlugInDecodingLeavesTheBitmapUntouched) {
    TSusiePlugIn host;
    ASSERT_EQ(host.LoadPlugIns(TestPlugin("reject").string()), 1);
    ASSERT_EQ(host.LoadPlugIns(TestPlugin("decode").string()), 1);
    Bitmap bitmap;
    // The bitmap starts out with a size of its own, so that a host which cleared it on failure
    // would be caught by the comparison at the end.
    bitmap.reset(2, 2, 8);
    const Bitmap before = bitmap;
    const Bytes not_echo(64, 0x55);
    EXPECT_EQ(host.GetPictureFromMemory(not_echo.data(), 64, &bitmap), 0);
    // A header that describes no picture counts as not decoded as well.
    const Bytes bad = Echo(Header(0, 1, 24), Bytes(4, 0));
    // Here the tag and the sizes are right, so the plug-in hands its blocks back, and it is the
    // host's conversion that turns down the width of 0.
    EXPECT_EQ(host.GetPictureFromMemory(bad.data(), static_cast<std::int64_t>(bad.size()), &bitmap),
              0);
    EXPECT_EQ(bitmap, before);
}

TEST(TSPlug, GetPictureFromFileReadsTheWholeFile) {
    TempDir temp;
    const Bytes data = Echo(Header(1, 1, 24), Bytes{9, 8, 7, 0});
    test::WriteFileBytes(temp.path() / "picture.echo", data);
    TSusiePlugIn host;
    ASSERT_EQ(host.LoadPlugIns(TestPlugin("decode").string()), 1);
    Bitmap bitmap;
    // The pixel block is the last 4 of the file's 56 bytes, so a read that stopped early would
    // lose the colours checked below.
    EXPECT_EQ(host.GetPictureFromFile(temp.path() / "picture.echo", &bitmap), -1);
    EXPECT_EQ(bitmap.pixels, (Bytes{9, 8, 7}));
}

TEST(TSPlug, GetPictureFromFileRefusesWhatIsNotARegularFile) {
    TempDir temp;
    fs::create_directory(temp.path() / "folder.echo");
    ASSERT_EQ(::mkfifo((temp.path() / "pipe.echo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* reason;
    };
    // A pipe would leave the reader waiting for a writer that never comes.
    const Case cases[] = {{"missing.echo", "cannot open: No such file or directory"},
                          {"folder.echo", "cannot open: it is a folder"},
                          {"pipe.echo", "cannot open: it is not a regular file"}};
    TSusiePlugIn host;
    ASSERT_EQ(host.LoadPlugIns(TestPlugin("decode").string()), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        const fs::path path = temp.path() / c.name;
        // A file that cannot be read is an error that names the path and the reason, unlike the
        // plain 0 for data that no plug-in decodes.
        EXPECT_EQ(test::ErrorMessageOf([&] { host.GetPictureFromFile(path, &bitmap); }),
                  path.string() + ": " + c.reason);
        EXPECT_TRUE(bitmap.pixels.empty());
    }
}

TEST(TSPlug, HeadersOfEveryDepthBecomeTheCoreBitmap) {
    struct Case {
        const char* name;
        Bytes header;
        Bytes pixels;
        int want_bits;
        int want_width, want_height;
        // Rows run from the top down and without padding, whichever way the plug-in's block stores
        // them. True-colour pixels are in the order blue, green, red and, at 32 bits, alpha.
        Bytes want_pixels;
    };
    // In the 1-bit case each row of 9 pixels takes 2 bytes, padded to 4. The first stored row,
    // 0x80 0x80, is the bottom one and sets pixels 0 and 8. In the 5-6-5 case the value 0x8410
    // splits into 16, 32 and 16, which widen to 132, 130 and 132 by repeating their top bits. An
    // image size of 4096 is cut to what the rows need, whereas one of 4 covers only the bottom row
    // and leaves the top one black.
    const Case cases[] = {
        {"1 bit, bottom-up, two colours", Header(9, 2, 1, 0, 2),
         Bytes{0x80, 0x80, 0, 0, 0xFF, 0x00, 0, 0}, 8, 9, 2,
         Bytes{1, 1, 1, 1, 1, 1, 1, 1, 0, /**/ 1, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"4 bits, top-down", Header(3, -2, 4, 0, 16), Bytes{0x12, 0x30, 0, 0, 0xAB, 0xC0, 0, 0}, 8,
         3, 2, Bytes{1, 2, 3, 10, 11, 12}},
        {"8 bits, 16 colours used", Header(2, 1, 8, 16, 16), Bytes{5, 15, 0, 0}, 8, 2, 1,
         Bytes{5, 15}},
        {"8 bits, image size 0, bottom-up", Header(3, 2, 8, 0, 256), Bytes{1, 2, 3, 0, 4, 5, 6, 0},
         8, 3, 2, Bytes{4, 5, 6, 1, 2, 3}},
        {"16 bits 5-5-5", Header(2, 1, 16), Bytes{0x00, 0x7C, 0x1F, 0x00}, 24, 2, 1,
         Bytes{0, 0, 255, 255, 0, 0}},
        {"16 bits 5-6-5 bit fields", Header(1, 1, 16, 0, 0, 0, 3, {0xF800, 0x07E0, 0x001F}),
         Bytes{0x10, 0x84, 0, 0}, 24, 1, 1, Bytes{132, 130, 132}},
        {"24 bits, bottom-up, padded rows", Header(1, 2, 24), Bytes{1, 2, 3, 0, 4, 5, 6, 0}, 24, 1,
         2, Bytes{4, 5, 6, 1, 2, 3}},
        {"32 bits with alpha, top-down", Header(2, -1, 32), Bytes{1, 2, 3, 128, 4, 5, 6, 0}, 32, 2,
         1, Bytes{1, 2, 3, 128, 4, 5, 6, 0}},
        {"32 bits, reserved bytes all 0: opaque", Header(1, 1, 32), Bytes{1, 2, 3, 0}, 32, 1, 1,
         Bytes{1, 2, 3, 255}},
        {"image size larger than the picture", Header(2, 2, 24, 0, 0, 4096),
         Bytes{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}, 24, 2, 2,
         Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        {"image size smaller than the picture", Header(1, 2, 24, 0, 0, 4),
         Bytes{1, 2, 3, 0, 4, 5, 6, 0}, 24, 1, 2, Bytes{0, 0, 0, 1, 2, 3}},
    };
    TSusiePlugIn host;
    ASSERT_EQ(host.LoadPlugIns(TestPlugin("decode").string()), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = Echo(c.header, c.pixels);
        Bitmap bitmap;
        ASSERT_EQ(
            host.GetPictureFromMemory(data.data(), static_cast<std::int64_t>(data.size()), &bitmap),
            -1);
        EXPECT_EQ(bitmap.bits, c.want_bits);
        EXPECT_EQ(bitmap.width, c.want_width);
        EXPECT_EQ(bitmap.height, c.want_height);
        EXPECT_EQ(bitmap.pixels, c.want_pixels);
    }
}

TEST(TSPlug, PaletteFromHeaderCountsAndColours) {
    struct Case {
        const char* name;
        Bytes header;
        std::size_t want_entries;
    };
    // The number of colours used counts if it is not 0; otherwise the depth decides, 4 bits giving
    // 16 entries. More than 256, as in the case with 300, gives no palette at all, and neither do
    // depths above 8 bits.
    const Case cases[] = {
        {"8 bits, colours used 0", Header(1, 1, 8, 0, 256), 256},
        {"8 bits, colours used 16", Header(1, 1, 8, 16, 16), 16},
        {"4 bits, colours used 0", Header(1, 1, 4, 0, 16), 16},
        {"1 bit", Header(1, 1, 1, 0, 2), 2},
        {"8 bits, colours used 300", Header(1, 1, 8, 300, 256), 0},
        {"16 bits", Header(1, 1, 16), 0},
        {"24 bits", Header(1, 1, 24), 0},
        {"32 bits", Header(1, 1, 32), 0},
        {"table cut short", Header(1, 1, 8, 0, 2), 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PaletteEntry> palette = PaletteFromHeader(c.header);
        ASSERT_EQ(palette.size(), c.want_entries);
        if (palette.size() >= 2) {
            // Header stores entry 1 as blue 1, green 2, red 3, while PaletteEntry lists red first,
            // so a mix-up of the channel order would show here.
            EXPECT_EQ(palette[1], (PaletteEntry{3, 2, 1}));
        }
    }
    const auto cut = PaletteFromHeader(Header(1, 1, 8, 0, 2));
    // Entry 2 is the first one past the two supplied. PaletteFromHeader keeps the full 256 entries
    // and leaves the rest black, where BitmapFromSusie refuses a table cut short.
    EXPECT_EQ(cut[2], (PaletteEntry{0, 0, 0}));

    // The bitmap takes the palette along.
    Bitmap bitmap;
    ASSERT_TRUE(BitmapFromSusie(Header(1, 1, 8, 16, 16), Bytes{1, 0, 0, 0}, bitmap));
    EXPECT_EQ(bitmap.palette[15], (PaletteEntry{45, 30, 15}));
    // Only 16 colours are declared, yet the bitmap's palette goes on past them, with black in the
    // unused places.
    EXPECT_EQ(bitmap.palette[16], (PaletteEntry{0, 0, 0}));
}

// A header that declares more than its blocks hold is refused with the reason, and nothing past
// the blocks is read (the sanitizer build checks that).
TEST(TSPlug, HeadersThatDeclareMoreThanTheirBlocks) {
    struct Case {
        const char* name;
        Bytes header;
        Bytes pixels;
        const char* want;
    };
    // Sizes are counted with padding: 2 pixels of 24 bits take 6 bytes, padded to 8, and 3 rows
    // make 24, more than the 16 given. In the second case the image size of 12 replaces the 16
    // bytes of the full picture and is still more than 8. The header cases each fall one entry
    // short: 255 colours make 1060 bytes of the 1064 declared, 15 make 100 of 104, and two masks
    // make 48 of 52.
    const Case cases[] = {
        {"rows past the pixel block", Header(2, 3, 24), Bytes(16, 0),
         "the plug-in's header declares 2 × 3 pixels of 24 bits, 24 bytes of rows, more than its "
         "pixel block holds"},
        {"image size past the pixel block", Header(4, 4, 8, 0, 256, 12), Bytes(8, 0),
         "the plug-in's header declares 4 × 4 pixels of 8 bits, 12 bytes of rows, more than its "
         "pixel block holds"},
        {"colour table past the header block", Header(1, 1, 8, 256, 255), Bytes(4, 0),
         "the plug-in's header declares 1064 bytes (40 of header, 1024 of colour table or "
         "masks), more than its header block holds"},
        {"table of the bit count past the header block", Header(1, 1, 4, 0, 15), Bytes(4, 0),
         "the plug-in's header declares 104 bytes (40 of header, 64 of colour table or masks), "
         "more than its header block holds"},
        {"bit-field masks past the header block", Header(1, 1, 32, 0, 0, 0, 3, {0xFF0000, 0xFF00}),
         Bytes(4, 0),
         "the plug-in's header declares 52 bytes (40 of header, 12 of colour table or masks), "
         "more than its header block holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        EXPECT_EQ(test::ErrorMessageOf([&] { BitmapFromSusie(c.header, c.pixels, bitmap); }),
                  c.want);
        EXPECT_TRUE(bitmap.empty());
    }
    // Blocks exactly as large as declared are taken.
    Bitmap bitmap;
    // These are the exact limits, 24 bytes of rows and 40 + 256 * 4 = 1064 bytes of header; one
    // byte less in either block has to be refused.
    EXPECT_TRUE(BitmapFromSusie(Header(2, 3, 24), Bytes(24, 0), bitmap));
    EXPECT_TRUE(BitmapFromSusie(Header(1, 1, 8, 256, 256), Bytes(4, 0), bitmap));
}

// The test plug-ins whose blocks are smaller than their headers say: the host names the
// plug-in and the fault instead of reading the heap past the blocks.
TEST(TSPlug, PlugInBlocksSmallerThanTheirHeadersAreRefused) {
    struct Case {
        const char* variant;
        const char* want;
    };
    const Case cases[] = {
        {"tallrows", "the plug-in's header declares 4 × 1000 pixels of 24 bits, 12000 bytes of "
                     "rows, more than its pixel block holds"},
        {"widetable", "the plug-in's header declares 1064 bytes (40 of header, 1024 of colour "
                      "table or masks), more than its header block holds"},
    };
    // The data describes a sound picture of 1 × 1 pixels. The 4 × 1000 pixels and 1064 bytes in
    // the messages therefore come from the plug-ins' own blocks.
    const Bytes data = Echo(Header(1, 1, 24), Bytes(4, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        TSusiePlugIn host;
        ASSERT_EQ(host.LoadPlugIns(TestPlugin(c.variant).string()), 1);
        Bitmap bitmap;
        EXPECT_EQ(test::ErrorMessageOf([&] {
                      host.GetPictureFromMemory(data.data(), static_cast<std::int64_t>(data.size()),
                                                &bitmap);
                  }),
                  TestPlugin(c.variant).string() + ": " + c.want);
        EXPECT_TRUE(bitmap.empty());
    }
}

// Such headers give a plain false, which the host treats as not decoded, and not the error raised
// for blocks that are too small.
TEST(TSPlug, HeadersThatDescribeNoPicture) {
    struct Case {
        const char* name;
        Bytes header;
    };
    Bytes short_size = Header(1, 1, 24);
    // The block keeps its full 40 bytes, so only the size written in its first field is wrong.
    put_u32(&short_size[0], 12);
    const Case cases[] = {
        {"shorter than 40 bytes", Bytes(39, 0)},
        {"size field below 40", short_size},
        {"width 0", Header(0, 1, 24)},
        {"height 0", Header(1, 0, 24)},
        {"wider than 16384", Header(16385, 1, 24)},
        {"taller than 16384, top-down", Header(1, -16385, 8, 0, 256)},
        {"2 bits", Header(1, 1, 2)},
        {"run-length compression", Header(1, 1, 8, 0, 256, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        // For the two oversized pictures 64 bytes of pixels would be far too few, yet the answer
        // is false and not an error: the limits on width and height must be checked before the
        // block sizes.
        EXPECT_FALSE(BitmapFromSusie(c.header, Bytes(64, 0), bitmap));
        EXPECT_TRUE(bitmap.empty());
    }
}

} // namespace
} // namespace tessaly
