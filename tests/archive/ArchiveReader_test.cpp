/*
 * Checks the archive reader TUnAld against small ALD and DAT images, most of them built slot by
 * slot so that their faults are exact. A test writes an image under a chosen file name, or hands
 * it over in memory, opens it and compares the count, the entry fields, the data and the error
 * texts. The arithmetic behind the numbers is that slot value v names byte v × 256 in an ALD and
 * byte (v − 1) × 256 in a DAT. Slot 0 gives the end of the table, entry k starts where slot k
 * points, and the last nonzero slot is an end mark. An ALD entry takes its size from its own
 * header, a DAT entry from the distance to the next slot. The tests share helpers but no state.
 */
#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"
#include "base/ByteSource.h"
#include "base/Error.h"
#include "support/ArchiveBuilder.h"
#include "support/ErrorMessage.h"
#include "support/TestData.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tessaly {
namespace {

using test::AldHeader;
using test::PutBytes;
using test::PutSlots;
using test::TempDir;
using test::WriteFileBytes;

// The name matters as much as the bytes: unless a test passes a kind, the reader picks ALD or DAT,
// and so the slot width, from the file name.
std::filesystem::path Write(const TempDir& dir, const std::string& name,
                            const std::vector<std::uint8_t>& image) {
    const std::filesystem::path path = dir.path() / name;
    WriteFileBytes(path, image);
    return path;
}

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t value) {
    // The parentheses choose the count-and-value constructor; in braces the two numbers would be
    // taken as the elements of the vector.
    return std::vector<std::uint8_t>(count, value);
}

// Bytes in memory that count the reads made of them.
class CountingSource final : public ByteSource {
public:
    // The counter belongs to the test, because the archive takes ownership of the source and the
    // test must still read and reset the count afterwards.
    CountingSource(std::vector<std::uint8_t> bytes, int& reads)
        : bytes_(std::move(bytes)), reads_(reads) {}
    std::int64_t size() const override { return bytes_.size(); }
    std::size_t read_at(std::int64_t offset, std::span<std::uint8_t> out) const override {
        // The method is const, yet it may count, since the reference member leads to an int
        // outside the object. Calls of size() are not counted.
        ++reads_;
        return bytes_.read_at(offset, out);
    }

private:
    MemoryByteSource bytes_;
    int& reads_;
};

// The fields of an entry value that tell it apart, for comparing whole indexes.
auto Fields(const ArchiveEntry& e) {
    // The error is compared only by its presence, because its text names the archive and so
    // differs between a file and the same bytes in memory. The tuple holds copies, so it does not
    // depend on the entry staying alive.
    return std::make_tuple(e.number, e.name, e.ext, e.type, e.start, e.data_offset, e.data_size,
                           e.header_size, e.time_stamp, e.error.has_value());
}

TEST(AldKindOf, TellsTheKindFromTheFileName) {
    struct Case {
        const char* path;
        std::optional<TAldKind> want;
    };
    // Some names are split into two literals because a hex escape takes in every hex digit that
    // follows: written in one piece, \x82 before CG.DAT would swallow the C, and \x93 before
    // DISK.dat the D.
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
    // The expected count is the run of nonzero slots from slot 1 on, less one for the end mark.
    // The run stops at a zero slot, at the table end, at the end of the file or at the upper
    // limit. Slots 1, 2, 3, 5, 9, 0 have four nonzero slots after slot 0 and so give 3 entries.
    struct Case {
        const char* name;
        const char* file; // its kind comes from the name
        std::function<std::vector<std::uint8_t>()> image;
        std::int32_t want_count;
        // Tells a table cut at the limit from one that just happens to hold as many entries.
        bool want_limited;
    };
    const Case cases[] = {
        {"a value-9 end slot is no entry", "T.ALD",
         [] {
             // The file is 9 × 256 = 2304 bytes long, so the slot of value 9 points exactly at its
             // end, where no entry can start.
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
             // The single nonzero slot after slot 0 is the end mark itself, so 1 − 1 leaves no
             // entry.
             std::vector<std::uint8_t> image(512, 0);
             PutSlots(image, 3, {1, 2, 0});
             return image;
         },
         0, false},
        {"3001 nonzero slots, table beyond them", "T.ALD",
         [] {
             std::vector<std::uint8_t> image;
             // Slot 0 of 100 puts the table end at 25600, well beyond the 3006 slots of 3 bytes
             // (9018 bytes), so it is the limit and not the table end that stops the scan.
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
             // The boundary case: slots 1 to 3000 are nonzero and give 3000 − 1 = 2999 entries,
             // the same count as the cut table above, but the zero slot ends the run before the
             // limit is passed.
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
             // Slot 0 must be written over the fill, which would read as 0x010101 and put the
             // table end far outside the file. Slots 1 to 84 lie wholly before byte 256 and are
             // nonzero, which gives 84 − 1 = 83.
             PutSlots(image, 3, {1});
             return image;
         },
         83, false},
        {"file ends inside the table", "TCG.DAT",
         [] {
             // Slots 1..4 whole, slot 5 half there: 5 slots read.
             std::vector<std::uint8_t> image;
             // Slot 0 of 200 puts the table end at 199 × 256 = 50944, far beyond this 11-byte
             // file, so the file's end stops the scan. Slots 1 to 4 count, less the end mark: 3.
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
             // Under an .ALD name this table would give two entries; the name alone makes it none.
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
    // Entries 1 to 3 start at 2 × 256 = 512, 3 × 256 = 768 and 5 × 256 = 1280, where the headers
    // are put below. The 9 is the end mark at the file's size.
    PutSlots(image, 3, {1, 2, 3, 5, 9, 0});
    // The arguments are the header's length, the data size and the name. The data follows the
    // header directly, at 512 + 32 = 544.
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
    // Each offset is the entry's start plus its header length: 512 + 32, 768 + 16 and 1280 + 48.
    // The extension runs from the last dot and keeps its case.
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

    // Numbers outside 1 to Count() are ignored without an error, and the entry selected before
    // stays current. 4 is the first number past the three entries, the one that would hit the end
    // mark.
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
    // The name field is what the header length leaves after 16 fixed bytes, so this one has 300
    // bytes, more than the 257 the reader takes.
    std::vector<std::uint8_t> long_field = AldHeader(16 + 300, 0, std::string(300, 'N'));
    // All 16 bytes of the field are used and no NUL follows, so the field's length has to end the
    // name.
    std::vector<std::uint8_t> no_nul = AldHeader(32, 0, std::string(16, 'Q'));
    // Two of the characters have 0x5C, the ASCII backslash, as their second byte. The name must
    // come back byte for byte, neither converted nor split there as a path.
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
        // The rest of the file is filled with a nonzero byte, so a name read beyond its field
        // would show extra U characters instead of stopping at a chance zero.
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
    // From slot 2 on, slot i holds i + 1 and so points at byte i × 256. Slots 1 to 13 are nonzero,
    // which gives 12 entries.
    for (std::uint32_t k = 3; k <= 14; ++k)
        slots.push_back(k);
    slots.push_back(0);
    PutSlots(image, 2, slots);
    // The file ends 100 bytes into a sector, so its end cannot be mistaken for an offset computed
    // from a slot.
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
    // Slot 2 holds 3 and points at byte 512, slot 1 points at 0, so entry 1 is 512 bytes long. A
    // DAT stores no exact length, only whole sectors.
    EXPECT_EQ(archive.DataSize(), 512);
    archive.SelectEntry(12);
    EXPECT_EQ(archive.EntryName(), "CG0012.VSP");
    EXPECT_EQ(archive.EntryExt(), ".VSP");
    EXPECT_EQ(archive.DataOffset(), 12 * 256);
    EXPECT_EQ(archive.DataSize(), 256);

    // The same bytes under another name: only the kind, and with it the made-up names, changes.
    archive.Reopen(disk);
    ASSERT_EQ(archive.Kind(), akDiskDat);
    archive.SelectEntry(3);
    EXPECT_EQ(archive.EntryName(), "DISK0003.SCO");
    EXPECT_EQ(archive.EntryExt(), ".SCO");
}

TEST(TUnAld, AKindGivenOverridesTheName) {
    // One directory serves every case, because game.bin from the first case is opened once more
    // after the loop.
    TempDir dir;
    const std::vector<std::uint8_t> ald = test::BuildAld({{"ONE.TXT", Bytes(3, 1)}});
    const std::vector<std::uint8_t> dat = test::BuildDat({Bytes(5, 2), Bytes(300, 3)});
    struct Case {
        const char* file;
        const std::vector<std::uint8_t>& image;
        TAldKind kind;
        std::vector<std::string> want_names;
    };
    // The last two cases have names that point to a different kind, so they prove that the given
    // kind wins and does not merely fill in for a missing one.
    const Case cases[] = {
        {"game.bin", ald, akAld, {"ONE.TXT"}},
        {"pictures", dat, akCgDat, {"CG0001.VSP", "CG0002.VSP"}},
        {"ACG.DAT", dat, akDiskDat, {"DISK0001.SCO", "DISK0002.SCO"}},
        {"ADISK.ALD", dat, akCgDat, {"CG0001.VSP", "CG0002.VSP"}},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = Write(dir, c.file, c.image);
        const TUnAld archive(path, c.kind);
        EXPECT_EQ(archive.Kind(), c.kind) << c.file;
        EXPECT_EQ(archive.SlotWidth(), c.kind == akAld ? 3 : 2) << c.file;
        std::vector<std::string> names;
        for (const ArchiveEntry& entry : archive.Entries())
            names.push_back(entry.name);
        EXPECT_EQ(names, c.want_names) << c.file;
        // The first data byte is 1 in the ALD and 2 in the DAT, so it shows that the offsets were
        // worked out by the rule of the given kind.
        EXPECT_EQ(archive.ReadEntry(archive.Entries().front()).front(), c.image == ald ? 1 : 2)
            << c.file;
    }
    // Without a kind, a name that tells none still opens with no entries.
    const TUnAld unnamed(dir.path() / "game.bin");
    EXPECT_FALSE(unnamed.Kind());
    EXPECT_EQ(unnamed.Count(), 0);
}

TEST(TUnAld, SlotOffsetPastTheEndIsZero) {
    TempDir dir;
    std::vector<std::uint8_t> image;
    PutSlots(image, 3, {1, 2, 3, 0});
    image.resize(300, 0);
    TUnAld archive(Write(dir, "S.ALD", image));
    // Slot 1000 would lie at bytes 3000 to 3002 of a 300-byte file. A slot that is not there gives
    // 0, as does an archive that was never opened, so callers need no check of their own.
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
        // A null pointer marks the cases that must succeed; an empty want could not do so, as it
        // is also the value in the failing cases.
        const char* want_error;         // part of the message, or null
    };
    const Case cases[] = {
        {"an entry cut by the end of the file reads as zeros",
         "Z.ALD",
         [] {
             std::vector<std::uint8_t> image(256, 0);
             PutSlots(image, 3, {1, 1, 3, 0});
             // The header promises 6 bytes and the file ends after 3. The result keeps the
             // promised length, with zeros for the bytes that are not there.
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
             // A header length of 400 puts the data at 256 + 400 = 656, beyond the file's end at
             // 400. The size of 4 is still smaller than the file, so the read is allowed and gives
             // only zeros.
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
             // The size is compared with the whole file before anything is read. It is also too
             // big for a signed 32-bit number, so the message shows that it was kept as 4294967280
             // and not turned negative.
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
             // Entry 1 starts at (4 − 1) × 256 = 768 and the next slot points at (3 − 1) × 256 =
             // 512, so its size comes out as 512 − 768 = −256.
             PutSlots(image, 2, {2, 4, 3, 5, 0});
             return image;
         },
         {},
         "entry 1 (CG0001.VSP): the data size -256 is negative"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::filesystem::path path = Write(dir, c.file, c.image());
        // Opening succeeds even with an impossible size, since the size is judged only when the
        // data is asked for.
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
    // Entry 1 is whole at byte 256 and entry 2 starts at 512; slot 3 is the end mark.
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
    // The failed selection must change nothing: entry 1, current since the archive was opened,
    // still is.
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
        // A working archive is opened first, so that the failed Reopen has an old index to drop;
        // entries of the former file must not stay behind.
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
        // On a closed archive selecting is ignored like any number out of range, while reading
        // throws.
        archive.SelectEntry(1);
        EXPECT_EQ(archive.EntryName(), "");
        EXPECT_THROW(archive.ReadEntry(), Error);
        // A failed open does not spoil the object; it can be opened again and starts at entry 1.
        archive.Reopen(good);
        EXPECT_EQ(archive.Count(), 1);
        EXPECT_EQ(archive.EntryName(), "A.BIN");
    }
}

TEST(TUnAld, ListsThousandsOfEntriesQuickly) {
    TempDir dir;
    std::vector<test::AldEntry> entries;
    // 2999 is the highest count that fits without being cut, so this is the largest index the
    // reader lists.
    for (int k = 1; k <= 2999; ++k)
        entries.push_back(
            {"E" + std::to_string(k) + ".BIN", Bytes(10, static_cast<std::uint8_t>(k))});
    const std::filesystem::path path = Write(dir, "MANY.ALD", test::BuildAld(entries));
    // The clock starts after the file is written, so the limit below covers only opening,
    // selecting and reading.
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
    // The fill value wraps at 256: 2999 − 11 × 256 = 183, and the same cast is used when the entry
    // is built.
    EXPECT_EQ(archive.ReadEntry(), Bytes(10, static_cast<std::uint8_t>(2999)));
    EXPECT_LT(elapsed, std::chrono::milliseconds(500));
}

} // namespace
} // namespace tessaly

namespace tessaly {
namespace {

// An ALD as the writer lays it out, with names of each type, time stamps and a name long enough
// for a 48-byte header; every entry fits one sector, after the table's and the link table's.
TEST(TUnAld, EntriesHoldTheIndexAsTheWriterLaidItOut) {
    TempDir dir;
    // The entries cover the edges: no data at all, a time stamp of zero and one with all 64 bits
    // set, a name without a dot, and a 17-character name that does not fit the 16-byte field of a
    // 32-byte header.
    const std::vector<EntryToWrite> written = {
        {"CG01.PMS", 0x01D0'0000'0000'0001, {1, 2, 3}},
        {"BGM.WAV", 125784795040000000, Bytes(200, 7)},
        {"S1.SCO", 0, {}},
        {"SIXTEEN_BYTES.VSP", 0xFFFF'FFFF'FFFF'FFFF, {9}},
        {"README", 42, {5, 5}},
        {"low.pms", 1, {6}},
    };
    WriteArchive(dir.path() / "W.ALD", ArchiveLayout::Ald, 1, written);
    const TUnAld archive(dir.path() / "W.ALD");

    struct Want {
        const char* ext;
        EntryType type;
        std::uint32_t header_size;
    };
    // The type is matched without regard to case, but the extension is given as stored, so low.pms
    // has the type Pms and the extension .pms.
    const Want wants[] = {
        {".PMS", EntryType::Pms, 32}, {".WAV", EntryType::Wav, 32}, {".SCO", EntryType::Sco, 32},
        {".VSP", EntryType::Vsp, 48}, {"", EntryType::Other, 32},   {".pms", EntryType::Pms, 32},
    };
    ASSERT_EQ(archive.Entries().size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const ArchiveEntry& entry = archive.Entries()[i];
        SCOPED_TRACE(written[i].name);
        EXPECT_EQ(entry.number, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(entry.name, written[i].name);
        EXPECT_EQ(entry.ext, wants[i].ext);
        EXPECT_EQ(entry.type, wants[i].type);
        // Two sectors come before the first entry, which gives 512. Each entry advances by just
        // one sector because the largest, 32 + 200 = 232 bytes, still fits in 256.
        EXPECT_EQ(entry.start, static_cast<std::int64_t>(512 + 256 * i));
        EXPECT_EQ(entry.header_size, wants[i].header_size);
        EXPECT_EQ(entry.data_offset, entry.start + wants[i].header_size);
        EXPECT_EQ(entry.data_size, static_cast<std::int64_t>(written[i].data.size()));
        EXPECT_EQ(entry.time_stamp, written[i].filetime);
        EXPECT_FALSE(entry.error.has_value());
        EXPECT_EQ(archive.ReadEntry(entry), written[i].data);
    }
    // Reading an entry by its value leaves the current entry alone.
    EXPECT_EQ(archive.Index(), 1);
    EXPECT_EQ(archive.Current().name, "CG01.PMS");
}

TEST(TUnAld, DatEntriesHaveNoHeaderFields) {
    TempDir dir;
    const std::vector<EntryToWrite> written = {{"", 0, Bytes(300, 1)}, {"", 0, {2}}};
    WriteArchive(dir.path() / "WCG.DAT", ArchiveLayout::Dat, 1, written);
    const TUnAld archive(dir.path() / "WCG.DAT");
    ASSERT_EQ(archive.Count(), 2);
    const ArchiveEntry& first = archive.Entries()[0];
    const ArchiveEntry& second = archive.Entries()[1];
    // With no header the data starts at the entry's start, and the size is counted in sectors: 300
    // bytes take two (512) and put the second entry at 1024, where its single byte takes one
    // (256).
    EXPECT_EQ(Fields(first), Fields(ArchiveEntry{1, "CG0001.VSP", ".VSP", EntryType::Vsp, 512, 512,
                                                 512, 0, 0, std::nullopt}));
    EXPECT_EQ(Fields(second), Fields(ArchiveEntry{2, "CG0002.VSP", ".VSP", EntryType::Vsp, 1024,
                                                  1024, 256, 0, 0, std::nullopt}));
    std::vector<std::uint8_t> want = Bytes(300, 1);
    want.resize(512, 0); // a DAT entry reads back with its padding
    EXPECT_EQ(archive.ReadEntry(first), want);
}

// The fuzzers and tests open archives held in memory: the same index and data as from the
// file, and the name given stands for the file in messages.
TEST(TUnAld, OpensFromMemoryAsFromTheFile) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
    };
    // Entry 2 has only 10 of its header's first 16 bytes, so an index with an error in it is
    // compared as well.
    std::vector<std::uint8_t> cut(256, 0);
    PutSlots(cut, 3, {1, 1, 2, 3, 0});
    PutBytes(cut, 256, AldHeader(32, 4, "GOOD.BIN"));
    PutBytes(cut, 288, {1, 2, 3, 4});
    cut.resize(512 + 10, 0);
    const Case cases[] = {
        {"MEM.ALD", test::BuildAld({{"A.PMS", {1, 2}}, {"B.SCO", Bytes(300, 3)}, {"", {}}})},
        {"MEMCG.DAT", test::BuildDat({{1}, Bytes(600, 2)})},
        {"MEMDISK.DAT", test::BuildDat({{4}})},
        {"CUT.ALD", cut},
        {"MEM.BIN", test::BuildAld({{"A.PMS", {1}}})}, // no archive kind: no entries
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const TUnAld from_file(Write(dir, c.name, c.image));
        const TUnAld from_memory(std::make_unique<MemoryByteSource>(c.image), c.name);
        EXPECT_TRUE(from_memory.IsOpen());
        EXPECT_EQ(from_memory.FileName(), c.name);
        EXPECT_EQ(from_memory.Kind(), from_file.Kind());
        EXPECT_EQ(from_memory.TableEnd(), from_file.TableEnd());
        EXPECT_EQ(from_memory.Index(), from_file.Index());
        ASSERT_EQ(from_memory.Count(), from_file.Count());
        for (std::size_t i = 0; i < from_file.Entries().size(); ++i) {
            const ArchiveEntry& want = from_file.Entries()[i];
            const ArchiveEntry& got = from_memory.Entries()[i];
            EXPECT_EQ(Fields(got), Fields(want)) << i;
            if (want.error) {
                // Only the reason can be equal on both sides; the file part is the full path for
                // one and the bare name for the other.
                EXPECT_EQ(got.error->Reason(), want.error->Reason());
                EXPECT_EQ(got.error->File(), c.name);
                continue;
            }
            EXPECT_EQ(from_memory.ReadEntry(got), from_file.ReadEntry(want)) << i;
        }
    }
}

// Opening reads the pointer table in one read and each ALD header in one more; after that the
// listing, the names and the selections read nothing, and each entry's data is one read.
TEST(TUnAld, ReadsTheIndexOnceWhenItOpens) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        int want_reads;
    };
    std::vector<test::AldEntry> ald;
    std::vector<std::vector<std::uint8_t>> dat;
    for (int k = 1; k <= 200; ++k) {
        ald.push_back({"E" + std::to_string(k) + ".BIN", Bytes(3, static_cast<std::uint8_t>(k))});
        dat.push_back(Bytes(3, static_cast<std::uint8_t>(k)));
    }
    // The ALD takes one read for the table and one for each of 200 headers. The DAT takes a single
    // read, since its names and sizes follow from the slots.
    const Case cases[] = {
        {"R.ALD", test::BuildAld(ald), 1 + 200},
        {"RCG.DAT", test::BuildDat(dat), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        TUnAld archive(std::make_unique<CountingSource>(c.image, reads), c.name);
        EXPECT_EQ(reads, c.want_reads);
        ASSERT_EQ(archive.Count(), 200);
        // Counting starts afresh here, so that the reads made while opening do not hide one made
        // by listing or selecting.
        reads = 0;
        for (const ArchiveEntry& entry : archive.Entries()) {
            archive.SelectEntry(entry.number);
            EXPECT_EQ(archive.EntryName(), entry.name);
            EXPECT_EQ(archive.DataSize(), entry.data_size);
        }
        EXPECT_EQ(reads, 0);
        archive.SelectEntry(7);
        EXPECT_EQ(archive.ReadEntry()[0], 7);
        EXPECT_EQ(archive.ReadEntry(archive.Entries()[199])[0], 200);
        // One read for the current entry and one for the entry given by value; no header is read
        // again.
        EXPECT_EQ(reads, 2);
    }
}

// The index is what the file held when it was opened: rewriting the file in place (the same
// file, so the reader's descriptor sees the new bytes) changes no name, size or count.
TEST(TUnAld, ListsWhatItReadWhenTheFileChangesAfterOpening) {
    TempDir dir;
    const std::filesystem::path path =
        Write(dir, "LIVE.ALD", test::BuildAld({{"FIRST.PMS", Bytes(10, 1)}, {"SECOND.SCO", {2}}}));
    TUnAld archive(path);
    // This has to be a copy: a reference to the archive's own list would compare the list with
    // itself below.
    const std::vector<ArchiveEntry> before = archive.Entries();
    struct Change {
        const char* what;
        std::vector<std::uint8_t> image;
    };
    const Change changes[] = {
        {"other names and more entries",
         test::BuildAld({{"X.WAV", Bytes(10, 9)}, {"Y.VSP", {8}}, {"Z.BIN", {7}}})},
        {"emptied", {}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        test::WriteFileBytes(path, c.image);
        ASSERT_EQ(archive.Count(), 2);
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(Fields(archive.Entries()[i]), Fields(before[i]));
        archive.SelectEntry(2);
        EXPECT_EQ(archive.EntryName(), "SECOND.SCO");
        EXPECT_EQ(archive.EntryExt(), ".SCO");
        // The first rewritten file does hold a third entry, but the limit is the count taken at
        // opening, so the selection stays at 2.
        archive.SelectEntry(3);
        EXPECT_EQ(archive.Index(), 2);
    }
    // The data is read when asked for: the emptied file gives zeros of the size listed.
    archive.SelectEntry(1);
    EXPECT_EQ(archive.ReadEntry(), Bytes(10, 0));
    // Opening again reads the index anew.
    archive.Reopen(path);
    EXPECT_EQ(archive.Count(), 0);
}

// An ALD header cut short by the end of the file: the entry is listed with its error, and
// selecting it or reading it raises that error, naming the archive and the entry as fields.
TEST(TUnAld, AnEntryWhoseHeaderIsCutShortIsListedWithItsError) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> slots;
        std::size_t file_size;
        std::int32_t cut;        // the entry whose header is cut
        std::int32_t want_index; // current after opening
        std::int64_t want_start; // where its header should be
    };
    // The second case has 15 of the 16 bytes needed, one short of enough. In the third the header
    // would start at 9 × 256 = 2304, wholly outside the 300-byte file.
    const Case cases[] = {
        {"the second of two", {1, 1, 2, 3, 0}, 512 + 10, 2, 1, 512},
        {"the first", {1, 1, 2, 0}, 256 + 15, 1, 0, 256},
        {"beyond the end", {1, 1, 9, 10, 0}, 300, 2, 1, 9 * 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::uint8_t> image(256, 0);
        PutSlots(image, 3, c.slots);
        PutBytes(image, 256, AldHeader(32, 4, "GOOD.BIN"));
        // This cuts the image to the size wanted, through the header just written in the case of
        // the first entry, or pads it with zeros.
        image.resize(c.file_size, 0);
        const std::filesystem::path path = Write(dir, "CUT.ALD", image);
        TUnAld archive(path);
        // Opening does not throw for a damaged header. When entry 1 itself is the damaged one, no
        // entry becomes current and the index is 0.
        EXPECT_EQ(archive.Index(), c.want_index);

        ASSERT_GE(archive.Count(), c.cut);
        const ArchiveEntry& entry = archive.Entries()[static_cast<std::size_t>(c.cut - 1)];
        ASSERT_TRUE(entry.error.has_value());
        EXPECT_EQ(entry.number, c.cut);
        EXPECT_EQ(entry.start, c.want_start);
        EXPECT_EQ(entry.name, "");
        const std::string want = path.string() + ": entry " + std::to_string(c.cut) +
                                 ": the header at byte " + std::to_string(c.want_start) +
                                 " is cut short by the end of the file";
        EXPECT_EQ(std::string(entry.error->what()), want);
        EXPECT_EQ(entry.error->File(), path);
        EXPECT_EQ(entry.error->Entry(), "entry " + std::to_string(c.cut));

        // Selecting by number and reading by value must both raise the error stored in the entry,
        // and neither may move the current entry, which is checked last.
        EXPECT_EQ(test::ErrorMessageOf([&] { archive.SelectEntry(c.cut); }), want);
        EXPECT_EQ(test::ErrorMessageOf([&] { archive.ReadEntry(entry); }), want);
        EXPECT_EQ(archive.Index(), c.want_index);
    }
}

// The size errors name the archive and the entry as fields, the entry with its name.
TEST(TUnAld, SizeErrorsCarryTheArchiveAndTheEntry) {
    TempDir dir;
    std::vector<std::uint8_t> image(256, 0);
    PutSlots(image, 3, {1, 1, 3, 0});
    PutBytes(image, 256, AldHeader(32, 0xFFFFFFF0u, "HUGE.PMS"));
    image.resize(512, 0);
    const std::filesystem::path path = Write(dir, "H.ALD", image);
    const TUnAld archive(path);
    try {
        archive.ReadEntry();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The parts are checked one by one because a caller can take the file, the entry and the
        // reason separately, without cutting up the message.
        EXPECT_EQ(e.File(), path);
        EXPECT_EQ(e.Entry(), "entry 1 (HUGE.PMS)");
        EXPECT_EQ(e.Reason(), "the data size 4294967280 is larger than the archive file (512 "
                              "bytes); the archive is damaged");
    }
    // The label joins the same two parts the error carries, so text built from it matches the
    // start of the error message.
    EXPECT_EQ(archive.EntryLabel(), path.string() + ": entry 1 (HUGE.PMS)");
    const TUnAld closed;
    // With no archive open there is no file or entry to name, so the message is the bare reason.
    EXPECT_EQ(test::ErrorMessageOf([&] { closed.ReadEntry(); }), "no entry is selected");
    // A null source gives a closed archive instead of an error, even though the name has a valid
    // kind.
    const TUnAld no_source(nullptr, "NONE.ALD");
    EXPECT_FALSE(no_source.IsOpen());
    EXPECT_EQ(no_source.Count(), 0);
    // Current() can be called with nothing selected: it gives an empty entry numbered 0, a number
    // no real entry has, as they start at 1.
    EXPECT_EQ(closed.Current().number, 0);
    EXPECT_EQ(closed.Current().name, "");
}

} // namespace
} // namespace tessaly
