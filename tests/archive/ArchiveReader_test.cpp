#include "archive/ArchiveReader.h"
#include "base/Error.h"
#include "support/ArchiveBuilder.h"
#include "support/TestData.h"

#include <functional>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::AldHeader;
using test::PutBytes;
using test::PutSlots;
using test::TempDir;
using test::WriteFileBytes;

std::filesystem::path Write(const TempDir& dir, const std::string& name,
                            const std::vector<std::uint8_t>& image) {
    const std::filesystem::path path = dir.path() / name;
    WriteFileBytes(path, image);
    return path;
}

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t value) {
    return std::vector<std::uint8_t>(count, value);
}

TEST(AldKindOf, TellsTheKindFromTheFileName) {
    struct Case {
        const char* path;
        std::optional<TAldKind> want;
    };
    const Case cases[] = {
        {"GAME.ALD", akAld},
        {"dir/game.ald", akAld},
        {"x.AlD", akAld},
        {"cg03.dat", akCgDat},
        {"ACG.DAT", akCgDat},
        {"FDISK.DAT", akDiskDat},
        {"DISKCG.DAT", akCgDat}, // CG is tested first
        {"adisk.dat", akDiskDat},
        {"ABC.DAT", std::nullopt},
        {"CG/ABC.DAT", std::nullopt}, // only the file's own name counts
        {"DISK.DAT.BAK", std::nullopt},
        {"CGDAT", std::nullopt},
        {"ALD", std::nullopt},
        {"GAME.ALD2", std::nullopt},
        {"", std::nullopt},
        // File names are UTF-8: a last byte that is a code-page-932 lead byte (0x82 of あ,
        // 0x93 of ん) must not swallow the dot after it.
        {"\xE3\x81\x82.ALD", akAld},
        {"\xE3\x82\x80\xE3\x81\x92\xE3\x82\x93.ald", akAld},
        {"\xE3\x82\x93\xE3\x81\x82"
         "CG.DAT",
         akCgDat},
        {"\xE3\x82\x93"
         "DISK.dat",
         akDiskDat},
        {"\xE3\x81\x82.ALD.\xE3\x81\x82", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AldKindOf(c.path), c.want) << c.path;
}

// Entry-count scans over pointer tables built slot by slot.
TEST(TUnAld, CountsEntriesByThePointerTable) {
    struct Case {
        const char* name;
        const char* file; // its kind comes from the name
        std::function<std::vector<std::uint8_t>()> image;
        std::int32_t want_count;
        bool want_limited;
    };
    const Case cases[] = {
        {"a value-9 end slot is no entry", "T.ALD",
         [] {
             std::vector<std::uint8_t> image(9 * 256, 0);
             PutSlots(image, 3, {1, 2, 3, 5, 9, 0});
             return image;
         },
         3, false},
        {"slot 1 zero", "T.ALD",
         [] {
             std::vector<std::uint8_t> image(512, 0);
             PutSlots(image, 3, {1, 0, 7});
             return image;
         },
         0, false},
        {"one nonzero slot after slot 0", "T.ALD",
         [] {
             std::vector<std::uint8_t> image(512, 0);
             PutSlots(image, 3, {1, 2, 0});
             return image;
         },
         0, false},
        {"3001 nonzero slots, table beyond them", "T.ALD",
         [] {
             std::vector<std::uint8_t> image;
             std::vector<std::uint32_t> slots{100};
             for (std::uint32_t k = 1; k <= 3005; ++k)
                 slots.push_back(100 + k);
             PutSlots(image, 3, slots);
             return image;
         },
         2999, true},
        {"2999 entries ended by a zero slot are not cut", "T.ALD",
         [] {
             std::vector<std::uint8_t> image;
             std::vector<std::uint32_t> slots{100};
             for (std::uint32_t k = 1; k <= 3000; ++k)
                 slots.push_back(100 + k);
             slots.push_back(0);
             PutSlots(image, 3, slots);
             return image;
         },
         2999, false},
        {"no zero slot up to TableEnd", "T.ALD",
         [] {
             // TableEnd 256; slot 85 is the first to end at or beyond it (bytes 255..257).
             std::vector<std::uint8_t> image(1024, 0x01);
             PutSlots(image, 3, {1});
             return image;
         },
         83, false},
        {"file ends inside the table", "TCG.DAT",
         [] {
             // Slots 1..4 whole, slot 5 half there: 5 slots read.
             std::vector<std::uint8_t> image;
             PutSlots(image, 2, {200, 2, 3, 4, 5});
             image.push_back(0x06);
             return image;
         },
         3, false},
        {"DAT table ended by a zero slot", "TDISK.DAT",
         [] {
             std::vector<std::uint8_t> image(4 * 256, 0);
             PutSlots(image, 2, {2, 3, 4, 5, 0});
             return image;
         },
         2, false},
        {"empty file", "T.ALD", [] { return std::vector<std::uint8_t>{}; }, 0, false},
        {"no archive kind", "T.BIN",
         [] {
             std::vector<std::uint8_t> image(4 * 256, 0);
             PutSlots(image, 3, {1, 2, 3, 4, 0});
             return image;
         },
         0, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        TUnAld archive(Write(dir, c.file, c.image()));
        EXPECT_EQ(archive.Count(), c.want_count) << c.name;
        EXPECT_EQ(archive.CountLimited(), c.want_limited) << c.name;
    }
}

TEST(TUnAld, SelectsAldEntriesAtTheirSlots) {
    TempDir dir;
    std::vector<std::uint8_t> image(9 * 256, 0);
    PutSlots(image, 3, {1, 2, 3, 5, 9, 0});
    PutBytes(image, 512, AldHeader(32, 3, "ONE.PMS"));
    PutBytes(image, 544, {0xA1, 0xA2, 0xA3});
    PutBytes(image, 768, AldHeader(16, 0, ""));
    PutBytes(image, 1280, AldHeader(48, 10, "name.with.dots.wav"));
    TUnAld archive(Write(dir, "T.ALD", image));
    ASSERT_EQ(archive.Kind(), akAld);
    EXPECT_EQ(archive.SlotWidth(), 3);
    EXPECT_EQ(archive.TableEnd(), 256);

    struct Case {
        std::int32_t k;
        const char* name;
        const char* ext;
        std::int64_t offset;
        std::int64_t size;
    };
    const Case cases[] = {
        {1, "ONE.PMS", ".PMS", 544, 3},
        {2, "", "", 784, 0}, // a header of 16 bytes has no name field
        {3, "name.with.dots.wav", ".wav", 1328, 10},
    };
    for (const Case& c : cases) {
        archive.SelectEntry(c.k);
        EXPECT_EQ(archive.Index(), c.k);
        EXPECT_EQ(archive.EntryName(), c.name) << c.k;
        EXPECT_EQ(archive.EntryExt(), c.ext) << c.k;
        EXPECT_EQ(archive.DataOffset(), c.offset) << c.k;
        EXPECT_EQ(archive.DataSize(), c.size) << c.k;
    }
    archive.SelectEntry(1);
    EXPECT_EQ(archive.ReadEntry(), (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3}));

    for (const std::int32_t k : {0, -1, 4, 1000}) {
        archive.SelectEntry(k);
        EXPECT_EQ(archive.Index(), 1) << k;
        EXPECT_EQ(archive.EntryName(), "ONE.PMS") << k;
    }
}

TEST(TUnAld, ReadsAldNameFields) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> header;
        std::string want_name;
    };
    std::vector<std::uint8_t> long_field = AldHeader(16 + 300, 0, std::string(300, 'N'));
    std::vector<std::uint8_t> no_nul = AldHeader(32, 0, std::string(16, 'Q'));
    std::vector<std::uint8_t> sjis = AldHeader(32, 0, "\x83\x5C\x83\x74\x83\x67\x95\x5C.PMS");
    std::vector<std::uint8_t> short_h = AldHeader(8, 0, "");
    const Case cases[] = {
        {"a field longer than 257 bytes is cut at 257", long_field, std::string(257, 'N')},
        {"a field without NUL is taken whole", no_nul, std::string(16, 'Q')},
        {"Shift-JIS bytes kept as stored", sjis, "\x83\x5C\x83\x74\x83\x67\x95\x5C.PMS"},
        {"a header length below 16 gives no name", short_h, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::uint8_t> image(256, 0);
        PutSlots(image, 3, {1, 1, 4, 0});
        PutBytes(image, 256, c.header);
        image.resize(1024, 0x55);
        TUnAld archive(Write(dir, "N.ALD", image));
        ASSERT_EQ(archive.Count(), 1) << c.what;
        EXPECT_EQ(archive.EntryName(), c.want_name) << c.what;
    }
}

TEST(TUnAld, DatEntriesHaveMadeNamesAndSectorSizes) {
    TempDir dir;
    std::vector<std::uint8_t> image;
    // Slot 0 names the link table; slot 1 value 1 names byte 0; the last slot 0 is the end.
    std::vector<std::uint32_t> slots{2, 1};
    for (std::uint32_t k = 3; k <= 14; ++k)
        slots.push_back(k);
    slots.push_back(0);
    PutSlots(image, 2, slots);
    image.resize(14 * 256 + 100, 0);
    const std::filesystem::path cg = Write(dir, "ACG.DAT", image);
    const std::filesystem::path disk = Write(dir, "ADISK.DAT", image);

    TUnAld archive(cg);
    ASSERT_EQ(archive.Kind(), akCgDat);
    EXPECT_EQ(archive.SlotWidth(), 2);
    EXPECT_EQ(archive.TableEnd(), 256);
    ASSERT_EQ(archive.Count(), 12);
    EXPECT_EQ(archive.SlotOffset(1), 0);
    EXPECT_EQ(archive.SlotOffset(14), 14 * 256 + 100); // a zero value names the file's end
    EXPECT_EQ(archive.DataOffset(), 0);
    EXPECT_EQ(archive.DataSize(), 512);
    archive.SelectEntry(12);
    EXPECT_EQ(archive.EntryName(), "CG0012.VSP");
    EXPECT_EQ(archive.EntryExt(), ".VSP");
    EXPECT_EQ(archive.DataOffset(), 12 * 256);
    EXPECT_EQ(archive.DataSize(), 256);

    archive.Reopen(disk);
    ASSERT_EQ(archive.Kind(), akDiskDat);
    archive.SelectEntry(3);
    EXPECT_EQ(archive.EntryName(), "DISK0003.SCO");
    EXPECT_EQ(archive.EntryExt(), ".SCO");
}

TEST(TUnAld, SlotOffsetPastTheEndIsZero) {
    TempDir dir;
    std::vector<std::uint8_t> image;
    PutSlots(image, 3, {1, 2, 3, 0});
    image.resize(300, 0);
    TUnAld archive(Write(dir, "S.ALD", image));
    EXPECT_EQ(archive.SlotOffset(1000), 0);
    TUnAld closed;
    EXPECT_EQ(closed.SlotOffset(0), 0);
}

TEST(TUnAld, ReadEntryZeroFillsAndRefusesImpossibleSizes) {
    struct Case {
        const char* what;
        const char* file;
        std::function<std::vector<std::uint8_t>()> image;
        std::vector<std::uint8_t> want; // when no error is wanted
        const char* want_error;         // part of the message, or null
    };
    const Case cases[] = {
        {"an entry cut by the end of the file reads as zeros",
         "Z.ALD",
         [] {
             std::vector<std::uint8_t> image(256, 0);
             PutSlots(image, 3, {1, 1, 3, 0});
             PutBytes(image, 256, AldHeader(32, 6, "CUT.BIN"));
             PutBytes(image, 288, {1, 2, 3});
             return image;
         },
         {1, 2, 3, 0, 0, 0},
         nullptr},
        {"data past the end of the file reads as zeros",
         "Z.ALD",
         [] {
             std::vector<std::uint8_t> image(256, 0);
             PutSlots(image, 3, {1, 1, 3, 0});
             PutBytes(image, 256, AldHeader(400, 4, "FAR.BIN"));
             image.resize(400, 7);
             return image;
         },
         {0, 0, 0, 0},
         nullptr},
        {"a size larger than the file",
         "Z.ALD",
         [] {
             std::vector<std::uint8_t> image(256, 0);
             PutSlots(image, 3, {1, 1, 3, 0});
             PutBytes(image, 256, AldHeader(32, 0xFFFFFFF0u, "HUGE.PMS"));
             image.resize(512, 0);
             return image;
         },
         {},
         "entry 1 (HUGE.PMS): the data size 4294967280 is larger than the archive file"},
        {"decreasing DAT slots",
         "ZCG.DAT",
         [] {
             std::vector<std::uint8_t> image(4 * 256, 0);
             PutSlots(image, 2, {2, 4, 3, 5, 0});
             return image;
         },
         {},
         "entry 1 (CG0001.VSP): the data size -256 is negative"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::filesystem::path path = Write(dir, c.file, c.image());
        TUnAld archive(path);
        ASSERT_GE(archive.Count(), 1) << c.what;
        if (!c.want_error) {
            EXPECT_EQ(archive.ReadEntry(), c.want) << c.what;
            continue;
        }
        try {
            archive.ReadEntry();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.want_error), std::string::npos) << message;
        }
        // Listing still works.
        archive.SelectEntry(archive.Count());
        EXPECT_EQ(archive.Index(), archive.Count()) << c.what;
    }
}

TEST(TUnAld, HeaderCutByTheEndOfTheFileIsAnErrorNamingTheEntry) {
    TempDir dir;
    std::vector<std::uint8_t> image(256, 0);
    PutSlots(image, 3, {1, 1, 2, 3, 0});
    PutBytes(image, 256, AldHeader(32, 4, "GOOD.BIN"));
    PutBytes(image, 288, {1, 2, 3, 4});
    image.resize(512 + 10, 0); // entry 2's header has 10 of its 16 bytes
    const std::filesystem::path path = Write(dir, "CUT.ALD", image);
    TUnAld archive(path);
    ASSERT_EQ(archive.Count(), 2);
    try {
        archive.SelectEntry(2);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), path.string() +
                                             ": entry 2: the header at byte 512 is cut short by "
                                             "the end of the file");
    }
    EXPECT_EQ(archive.Index(), 1);
    EXPECT_EQ(archive.EntryName(), "GOOD.BIN");
}

TEST(TUnAld, OpenFailuresNameTheFileAndLeaveTheObjectClosed) {
    TempDir dir;
    std::vector<std::uint8_t> image(3 * 256, 0);
    PutSlots(image, 3, {1, 1, 2, 0});
    PutBytes(image, 256, AldHeader(32, 1, "A.BIN"));
    const std::filesystem::path good = Write(dir, "GOOD.ALD", image);
    std::filesystem::create_directory(dir.path() / "FOLDER.ALD");

    struct Case {
        std::filesystem::path path;
        const char* reason;
    };
    const Case cases[] = {
        {dir.path() / "MISSING.ALD", "No such file or directory"},
        {dir.path() / "FOLDER.ALD", "it is a folder"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(TUnAld{c.path}, Error);
        TUnAld archive(good);
        ASSERT_EQ(archive.Count(), 1);
        try {
            archive.Reopen(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.path.string() + ": cannot open: " + c.reason);
        }
        EXPECT_FALSE(archive.IsOpen());
        EXPECT_EQ(archive.Count(), 0);
        EXPECT_EQ(archive.Index(), 0);
        archive.SelectEntry(1);
        EXPECT_EQ(archive.EntryName(), "");
        EXPECT_THROW(archive.ReadEntry(), Error);
        archive.Reopen(good);
        EXPECT_EQ(archive.Count(), 1);
        EXPECT_EQ(archive.EntryName(), "A.BIN");
    }
}

TEST(TUnAld, ListsThousandsOfEntriesQuickly) {
    TempDir dir;
    std::vector<test::AldEntry> entries;
    for (int k = 1; k <= 2999; ++k)
        entries.push_back(
            {"E" + std::to_string(k) + ".BIN", Bytes(10, static_cast<std::uint8_t>(k))});
    const std::filesystem::path path = Write(dir, "MANY.ALD", test::BuildAld(entries));
    const auto start = std::chrono::steady_clock::now();
    TUnAld archive(path);
    ASSERT_EQ(archive.Count(), 2999);
    EXPECT_FALSE(archive.CountLimited());
    std::size_t bytes = 0;
    for (std::int32_t k = 1; k <= archive.Count(); ++k) {
        archive.SelectEntry(k);
        bytes += archive.ReadEntry().size();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(bytes, 2999u * 10u);
    archive.SelectEntry(2999);
    EXPECT_EQ(archive.EntryName(), "E2999.BIN");
    EXPECT_EQ(archive.ReadEntry(), Bytes(10, static_cast<std::uint8_t>(2999)));
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
}

} // namespace
} // namespace tessaly
