/*
 * Checks the archive writer by comparing its output with fixture files byte for byte, by reading
 * it back through TUnAld and by decoding its tables by hand. A writer is constructed with the
 * number of entries to come, is fed them in order from memory or from files, and shows the
 * finished archive under its name on Commit; WriteArchive is the one-call form. Further tests
 * cover the limits of both layouts and failures midway, after which no partial archive may be left
 * in the folder. The last two cover the conversions that prepare an entry's name and time stamp.
 */
#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"
#include "base/Error.h"
#include "support/FixtureManifest.h"
#include "support/TestData.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {
namespace {

using test::FixturePath;
using test::ReadFileBytes;
using test::TempDir;
using ::testing::HasSubstr;

// Searches the manifest from the start and returns a reference into it rather than a copy. An
// unknown path throws with its name, so a misspelt fixture fails its test clearly.
const nlohmann::json& ManifestArchive(const std::string& path) {
    for (const auto& archive : test::Manifest()["archives"])
        if (archive["path"] == path)
            return archive;
    throw std::runtime_error("no archive " + path + " in the manifest");
}

// The entries of a fixture archive as its makers packed them: the stored name bytes and time
// stamp from the manifest, the data cut from the archive (a DAT entry without its padding).
std::vector<EntryToWrite> FixtureEntries(const nlohmann::json& archive) {
    const auto bytes = ReadFileBytes(FixturePath(archive["path"].get<std::string>()));
    std::vector<EntryToWrite> entries;
    for (const auto& e : archive["entries"]) {
        EntryToWrite entry;
        // The name and the time stamp are optional in the manifest; where they are absent the
        // entry keeps its default.
        if (e.contains("name_sjis_hex")) {
            const auto name = test::Hex(e["name_sjis_hex"].get<std::string>());
            entry.name.assign(name.begin(), name.end());
        }
        if (e.contains("filetime"))
            entry.filetime = e["filetime"].get<std::uint64_t>();
        const auto offset = e["data_offset"].get<std::size_t>();
        // The zeros that fill a DAT entry's last sector look like data, so the archive alone
        // cannot tell where the entry ends. The manifest's unpadded size leaves them out, and the
        // writer has to add them again for the bytes to match.
        const auto size = e.contains("unpadded_size") ? e["unpadded_size"].get<std::size_t>()
                                                      : e["size"].get<std::size_t>();
        entry.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                          bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// A directory is iterated in no particular order, so the names are sorted to make the comparison
// stable. The listing takes in every file, which lets a leftover temporary file show up.
std::vector<std::string> FolderContents(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives the file its size without writing data; the gap reads as zeros. The ASSERT macros need a
// function that returns void, and a failure here leaves only this helper, not the test that called
// it.
void MakeSparseFile(const std::filesystem::path& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

struct FixtureCase {
    const char* path;
    ArchiveLayout layout;
    int volume;
};

// The volume is handed to the writer and not taken from the output name. For the two DATs it is 6,
// because their names begin with F, the sixth letter.
constexpr FixtureCase kFixtures[] = {
    {"archives/FIXA.ALD", ArchiveLayout::Ald, 1},    {"archives/FIXSA.ALD", ArchiveLayout::Ald, 1},
    {"archives/FIXKSA.ALD", ArchiveLayout::Ald, 1},  {"archives/FIXCG.DAT", ArchiveLayout::Dat, 6},
    {"archives/FIXDISK.DAT", ArchiveLayout::Dat, 6},
};

TEST(ArchiveWriter, RebuildsTheFixtureArchivesByteForByte) {
    for (const auto& c : kFixtures) {
        SCOPED_TRACE(c.path);
        const auto& archive = ManifestArchive(c.path);
        const auto entries = FixtureEntries(archive);
        const auto want = ReadFileBytes(FixturePath(c.path));
        // Makes sure that the fixture on disk is the one the manifest describes, so that a
        // mismatch further down points to the writer.
        ASSERT_EQ(test::Sha256Hex(want), archive["sha256"].get<std::string>());

        TempDir dir;
        const auto out = dir.path() / std::filesystem::path(c.path).filename();
        WriteArchive(out, c.layout, c.volume, entries);
        EXPECT_EQ(ReadFileBytes(out), want);
        // The archive is the only file left, so any temporary file is gone by now.
        EXPECT_THAT(FolderContents(dir.path()), ::testing::ElementsAre(out.filename().string()));
    }
}

TEST(ArchiveWriter, StreamsEntriesFromFilesToTheSameBytes) {
    for (const auto& c : kFixtures) {
        SCOPED_TRACE(c.path);
        const auto entries = FixtureEntries(ManifestArchive(c.path));
        // The sources get a folder of their own, so that the output folder can be checked for
        // being empty.
        TempDir sources;
        TempDir dir;
        const auto out = dir.path() / std::filesystem::path(c.path).filename();
        // The tables lie before the data and grow with the number of entries, so the writer must
        // know the count before it can place the first entry.
        ArchiveWriter writer(out, c.layout, c.volume, entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto source = sources.path() / std::to_string(i);
            test::WriteFileBytes(source, entries[i].data);
            writer.AddEntryFromFile(entries[i].name, entries[i].filetime, source);
        }
        // Nothing shows in the folder until the archive is complete.
        EXPECT_TRUE(FolderContents(dir.path()).empty());
        writer.Commit();
        EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(FixturePath(c.path)));
    }
}

// What the writer writes, the reader reads back: the same names (ALD) or made names (DAT), the
// same sizes (a DAT's padded to whole sectors) and the same bytes.
TEST(ArchiveWriter, WhatItWritesReadsBackThroughTheReader) {
    struct Case {
        const char* file_name;
        ArchiveLayout layout;
        std::size_t count;
    };
    const Case cases[] = {
        {"ONE.ALD", ArchiveLayout::Ald, 1},      {"MANY.ALD", ArchiveLayout::Ald, 700},
        {"FULL.ALD", ArchiveLayout::Ald, 2999},  {"ACG.DAT", ArchiveLayout::Dat, 3},
        {"FULLCG.DAT", ArchiveLayout::Dat, 255}, {"ADISK.DAT", ArchiveLayout::Dat, 40},
    };
    // Names of every header length up to the longest, double-byte ones with a 0x5C trail byte
    // among them; sizes around the sector boundaries, empty ones included.
    const std::string hyo = "\x95\x5C"; // 表
    // For i = 3 this gives the two bytes of 表, then "3", "xxx" and ".BIN". The longest name comes
    // at i = 2879 with 5 + 239 + 4 = 248 bytes, which stays under the limit of 255.
    auto name_of = [&](std::size_t i) {
        std::string name = i % 3 == 0 ? hyo + std::to_string(i) : "E" + std::to_string(i);
        name += std::string(i % 240, i % 2 ? 'x' : '_') + ".BIN";
        return name;
    };
    // In an ALD a short name takes a 32-byte header, so 224 bytes of data fill the sector exactly,
    // with 223 and 225 on either side. In a DAT the edge lies at 256.
    const std::size_t sizes[] = {0, 1, 223, 224, 225, 255, 256, 257, 511, 4000};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_name);
        std::vector<EntryToWrite> entries(c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            entries[i].name = name_of(i);
            entries[i].filetime = 125784795040000000ull + i;
            entries[i].data.resize(sizes[i % std::size(sizes)]);
            // The value depends on both the position and the entry, so shifted data or a mix-up of
            // neighbouring entries does not compare equal.
            for (std::size_t b = 0; b < entries[i].data.size(); ++b)
                entries[i].data[b] = static_cast<std::uint8_t>(b * 7 + i);
        }
        TempDir dir;
        const auto out = dir.path() / c.file_name;
        WriteArchive(out, c.layout, 2, entries);

        TUnAld reader(out);
        ASSERT_EQ(reader.Count(), static_cast<std::int32_t>(c.count));
        EXPECT_FALSE(reader.CountLimited());
        for (std::size_t i = 0; i < c.count; ++i) {
            SCOPED_TRACE(i + 1);
            // The reader counts entries from 1, the vector from 0. The selection determines what
            // the name, size and read calls below refer to.
            reader.SelectEntry(static_cast<std::int32_t>(i + 1));
            auto want = entries[i].data;
            if (c.layout == ArchiveLayout::Ald) {
                ASSERT_EQ(reader.EntryName(), entries[i].name);
                EXPECT_EQ(reader.EntryExt(), ".BIN");
            } else {
                // A DAT stores no names and no exact size, so the reader returns whole sectors
                // with zeros at the end. 257 bytes become (257 + 255) / 256 * 256 = 512, and an
                // empty entry stays empty.
                want.resize((want.size() + 255) / 256 * 256, 0);
            }
            ASSERT_EQ(reader.DataSize(), static_cast<std::int64_t>(want.size()));
            ASSERT_EQ(reader.ReadEntry(), want);
        }
    }
}

// Tables that outgrow one sector: slot 0 names the link table behind them, and the first entry
// starts behind the link table.
TEST(ArchiveWriter, TablesGrowByWholeSectors) {
    struct Case {
        const char* name;
        ArchiveLayout layout;
        std::size_t count;
        // An ALD stores the sector number itself, a DAT the number plus one. A stored 2 therefore
        // means byte 512 in an ALD but byte 256 in a DAT.
        std::uint32_t slot0;       // as stored
        std::uint32_t first_entry; // byte offset
    };
    // The three extra slots are slot 0, the one behind the last entry and the closing zero. For 83
    // ALD entries the slots take two sectors and the 249 bytes of links one, so the first entry
    // starts at 3 * 256 = 768. For 255 DAT entries 516 bytes of slots take three sectors and 511
    // bytes of links two, which gives 5 * 256 = 1280.
    const Case cases[] = {
        // 3 * (82 + 3) = 255 bytes of slots still fit one sector; 83 entries do not.
        {"ald 82", ArchiveLayout::Ald, 82, 1, 512},
        {"ald 83", ArchiveLayout::Ald, 83, 2, 768},
        // 3 * 86 = 258 bytes of link records take two sectors.
        {"ald 86", ArchiveLayout::Ald, 86, 2, 1024},
        {"dat 125", ArchiveLayout::Dat, 125, 2, 512},
        // 2 * (126 + 3) = 258 bytes of slots; 2 * 128 + 1 = 257 bytes of links.
        {"dat 126", ArchiveLayout::Dat, 126, 3, 768},
        {"dat 128", ArchiveLayout::Dat, 128, 3, 1024},
        {"dat 255", ArchiveLayout::Dat, 255, 4, 1280},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto out = dir.path() / (c.layout == ArchiveLayout::Ald ? "T.ALD" : "TCG.DAT");
        std::vector<EntryToWrite> entries(c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            entries[i].name = "E" + std::to_string(i + 1);
            // The entries grow by one byte each, starting with an empty one, so the table must
            // also cope with an entry that has no data.
            entries[i].data.assign(i % 300, static_cast<std::uint8_t>(i));
        }
        WriteArchive(out, c.layout, 3, entries);
        const auto bytes = ReadFileBytes(out);
        ASSERT_GT(bytes.size(), 1024u);
        if (c.layout == ArchiveLayout::Ald) {
            // ALD slots are three bytes with the low byte first; slot 1 belongs to the first
            // entry.
            const std::uint32_t slot0 = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
            const std::uint32_t slot1 = bytes[3] | bytes[4] << 8 | bytes[5] << 16;
            EXPECT_EQ(slot0, c.slot0);
            EXPECT_EQ(slot1 * 256, c.first_entry);
            // The slot after the footer's is the zero that ends the list.
            const std::size_t end = 3 * (c.count + 2);
            EXPECT_EQ(bytes[end] | bytes[end + 1] | bytes[end + 2], 0);
            // The footer's slot directly follows those of the entries: with 82 entries it is slot
            // 83, at byte 249.
            const std::uint32_t footer =
                bytes[end - 3] | bytes[end - 2] << 8 | bytes[end - 1] << 16;
            // The footer starts on a sector boundary and is 16 bytes long without padding, so the
            // file ends right behind it.
            EXPECT_EQ(footer * 256 + 16, bytes.size());
            // Link records are three bytes each and start at link 1, hence count - 1. The last one
            // names volume 3 and the last slot, because each entry is linked under its own number.
            const std::size_t last_link = slot0 * 256 + 3 * (c.count - 1);
            EXPECT_EQ(bytes[last_link], 3);
            EXPECT_EQ(bytes[last_link + 1] | bytes[last_link + 2] << 8, c.count);
        } else {
            EXPECT_EQ(bytes[0] | bytes[1] << 8, c.slot0);
            // DAT slots are two bytes and hold the sector number plus one, so 1 is subtracted
            // before the multiplication.
            EXPECT_EQ(((bytes[2] | bytes[3] << 8) - 1) * 256, c.first_entry);
            const std::size_t end = 2 * (c.count + 1);
            // A DAT has no footer. The slot behind the last entry names the end of the file
            // instead, which lies on a sector boundary because each entry is padded.
            EXPECT_EQ(((bytes[end] | bytes[end + 1] << 8) - 1) * 256, bytes.size());
            EXPECT_EQ(bytes[end + 2] | bytes[end + 3], 0);
            const std::size_t links = (c.slot0 - 1) * 256;
            EXPECT_EQ(bytes[links + 2 * (c.count - 1)], 3);
            // A DAT link record has a single byte for the slot, which fits the layout's limit of
            // 255 entries.
            EXPECT_EQ(bytes[links + 2 * (c.count - 1) + 1], c.count);
            // One 0x1A byte closes the link records. It is the extra byte that makes 128 entries
            // need 2 * 128 + 1 = 257 bytes and so a second sector.
            EXPECT_EQ(bytes[links + 2 * c.count], 0x1A);
        }
    }
}

TEST(ArchiveWriter, NameLengthsSetTheHeaderLength) {
    struct Case {
        std::size_t name_bytes;
        std::uint32_t header_length;
    };
    // The header is 16 fixed bytes, the name and its closing zero, rounded up to a multiple of 16.
    // A name of 15 bytes gives exactly 32; one of 16 gives 33 and so 48; the longest, 255, gives
    // 272.
    const Case cases[] = {{0, 32}, {15, 32}, {16, 48}, {31, 48}, {32, 64}, {255, 272}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name_bytes);
        TempDir dir;
        const auto out = dir.path() / "N.ALD";
        const std::vector<EntryToWrite> entries = {
            {std::string(c.name_bytes, 'N'), 0x0102030405060708, {0xAB, 0xCD}}};
        WriteArchive(out, ArchiveLayout::Ald, 1, entries);
        const auto bytes = ReadFileBytes(out);
        // With a single entry the slots and the links take one sector each, so the entry starts at
        // 2 * 256.
        const std::size_t e = 512;
        ASSERT_GT(bytes.size(), e + c.header_length + 2);
        EXPECT_EQ(bytes[e] | bytes[e + 1] << 8, c.header_length);
        EXPECT_EQ(bytes[e + 4], 2);
        // The time stamp is stored in eight bytes with the lowest first, so 0x0102030405060708
        // appears reversed.
        EXPECT_EQ(test::Hex("08 07 06 05 04 03 02 01"),
                  std::vector<std::uint8_t>(bytes.begin() + e + 8, bytes.begin() + e + 16));
        EXPECT_EQ(bytes[e + 16 + c.name_bytes], 0) << "the name is zero-terminated";
        EXPECT_EQ(bytes[e + c.header_length], 0xAB);
        EXPECT_EQ(bytes[e + c.header_length + 1], 0xCD);
    }
}

TEST(ArchiveWriter, AnEmptyArchiveIsWellFormed) {
    TempDir dir;
    WriteArchive(dir.path() / "E.ALD", ArchiveLayout::Ald, 1, {});
    WriteArchive(dir.path() / "ECG.DAT", ArchiveLayout::Dat, 1, {});
    const auto ald = ReadFileBytes(dir.path() / "E.ALD");
    // Table, an empty link table, and the footer: slot 1 (the footer) follows the links.
    ASSERT_EQ(ald.size(), 512u + 16);
    // Slot 0 puts the link table in sector 1, slot 1 puts the footer in sector 2 at byte 512, and
    // the zero slot ends the list. The link table keeps its sector although it has no records.
    EXPECT_EQ(test::Hex("01 00 00 02 00 00 00 00 00"),
              std::vector<std::uint8_t>(ald.begin(), ald.begin() + 9));
    EXPECT_EQ(test::Hex("4E 4C 01 00 10 00 00 00 01 00 00"),
              std::vector<std::uint8_t>(ald.begin() + 512, ald.begin() + 523));
    const auto dat = ReadFileBytes(dir.path() / "ECG.DAT");
    ASSERT_EQ(dat.size(), 512u);
    // Less one, the stored 2 puts the link table at byte 256 and the stored 3 puts the end of the
    // file at byte 512. Without any link records the closing 0x1A is the first byte of the table.
    EXPECT_EQ(test::Hex("02 00 03 00 00 00"),
              std::vector<std::uint8_t>(dat.begin(), dat.begin() + 6));
    EXPECT_EQ(dat[256], 0x1A);
}

// Every refusal names the archive and the reason, and leaves no file behind.
TEST(ArchiveWriter, RefusesWhatTheLayoutCannotHold) {
    struct Case {
        const char* name;
        ArchiveLayout layout;
        int volume;
        // The count given to the constructor. The cases without names expect the constructor
        // itself to refuse.
        std::size_t announced;
        std::vector<std::string> names; // added in order, one byte of data each
        // Set where the error can come only from Commit, since too few entries are not noticed
        // before that.
        bool commit;
        const char* message;
    };
    // The name with a zero byte is built with an explicit length, because a plain literal would
    // end at the zero. The message shows that byte as %00, so the name stays readable.
    const Case cases[] = {
        {"dat of 256", ArchiveLayout::Dat, 1, 256, {}, false, "256 entries are too many"},
        {"ald of 65536", ArchiveLayout::Ald, 1, 65536, {}, false, "at most 65535"},
        {"volume 0", ArchiveLayout::Ald, 0, 1, {}, false, "volume 0 is out of range"},
        {"volume 256", ArchiveLayout::Dat, 256, 1, {}, false, "volume 256 is out of range"},
        {"name of 256 bytes",
         ArchiveLayout::Ald,
         1,
         1,
         {std::string(256, 'x')},
         false,
         "entry 1 \"xxx"},
        {"zero in a name",
         ArchiveLayout::Ald,
         1,
         2,
         {"A", std::string("B\0C", 3)},
         false,
         "entry 2 \"B%00C\": the name holds a zero byte"},
        {"one entry too many",
         ArchiveLayout::Dat,
         1,
         1,
         {"A", "B"},
         false,
         "entry 2: more entries than the 1 announced"},
        {"one entry short",
         ArchiveLayout::Ald,
         1,
         3,
         {"A", "B"},
         true,
         "3 entries were announced but 2 written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto out = dir.path() / "X.ALD";
        // The writer lives inside the try block, so it is already destroyed when the folder is
        // checked below, and anything it failed to remove would show there.
        try {
            ArchiveWriter writer(out, c.layout, c.volume, c.announced);
            const std::uint8_t byte = 7;
            for (const auto& name : c.names)
                writer.AddEntry(name, 0, {&byte, 1});
            if (c.commit)
                writer.Commit();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // The output path must be in the message too, so that the user can tell which archive
            // was refused.
            EXPECT_THAT(e.what(), HasSubstr(out.string()));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_TRUE(FolderContents(dir.path()).empty());
    }
}

// Sizes past the sector numbers: sparse sources, so the refusal comes before anything is read.
TEST(ArchiveWriter, RefusesSizesPastTheSectorNumbers) {
    struct Case {
        const char* name;
        ArchiveLayout layout;
        std::uint64_t size;
        bool fits;
    };
    // A DAT's last sector value is 0xFFFF: its end lies at 0xFFFE * 256 bytes, the first entry
    // at 512. An ALD's footer sector is at most 0xFFFFFF, behind a 32-byte header at 512.
    const std::uint64_t dat_room = 0xFFFEull * 256 - 512;
    // The name BIG needs 16 + 3 + 1 = 20 bytes of header, which round up to the 32 subtracted
    // here.
    const std::uint64_t ald_room = 0xFFFFFFull * 256 - 512 - 32;
    // The limits are exact: one byte more needs another sector, whose number no longer fits. The
    // size of 0x100000000 would become 0 if it were cut to 32 bits, so it shows that the check
    // works on the full size.
    const Case cases[] = {
        {"dat at the limit", ArchiveLayout::Dat, dat_room, true},
        {"dat one past", ArchiveLayout::Dat, dat_room + 1, false},
        {"ald one past", ArchiveLayout::Ald, ald_room + 1, false},
        {"ald past 32 bits", ArchiveLayout::Ald, 0x100000000ull, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto source = dir.path() / "big";
        MakeSparseFile(source, c.size);
        const auto out = dir.path() / (c.layout == ArchiveLayout::Ald ? "B.ALD" : "BCG.DAT");
        ArchiveWriter writer(out, c.layout, 1, 1);
        if (c.fits) {
            writer.AddEntryFromFile("BIG", 0, source);
            writer.Commit();
            const auto bytes = ReadFileBytes(out);
            EXPECT_EQ(bytes.size(), 0xFFFEull * 256);
            // The third slot is 0xFFFF, the largest value two bytes can hold. It names the end of
            // the file at 0xFFFE * 256, and the zero slot still follows.
            EXPECT_EQ(test::Hex("02 00 03 00 FF FF 00 00"),
                      std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8));
        } else {
            // The inner handler checks the message and throws the error again, so that the outer
            // macro can check its type as well.
            EXPECT_THROW(
                {
                    try {
                        writer.AddEntryFromFile("BIG", 0, source);
                    } catch (const Error& e) {
                        EXPECT_THAT(e.what(), HasSubstr("entry 1"));
                        throw;
                    }
                },
                Error);
        }
    }
}

TEST(ArchiveWriter, NeverReplacesAnExistingFile) {
    TempDir dir;
    const auto out = dir.path() / "OLD.ALD";
    test::WriteFileBytes(out, {1, 2, 3});
    const std::vector<EntryToWrite> entries = {{"A", 0, {9}}};
    EXPECT_THROW(WriteArchive(out, ArchiveLayout::Ald, 1, entries), Error);

    // A file that appears while the archive is written is not replaced either.
    const auto late = dir.path() / "LATE.ALD";
    {
        // The block ends the writer's life before the folder is listed, so its temporary data must
        // be gone by then.
        ArchiveWriter writer(late, ArchiveLayout::Ald, 1, 1);
        writer.AddEntry("A", 0, entries[0].data);
        // The name was still free when the writer was constructed, so the check made at Commit has
        // to notice this file.
        test::WriteFileBytes(late, {4, 5});
        try {
            writer.Commit();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("already exists"));
        }
    }
    EXPECT_EQ(ReadFileBytes(out), test::Hex("01 02 03"));
    EXPECT_EQ(ReadFileBytes(late), test::Hex("04 05"));
    // Both files keep their old content, and neither failed attempt has left anything beside them.
    EXPECT_THAT(FolderContents(dir.path()), ::testing::ElementsAre("LATE.ALD", "OLD.ALD"));
}

TEST(ArchiveWriter, ASourceThatCannotBeOpenedIsSkippable) {
    TempDir dir;
    const auto out = dir.path() / "F.ALD";
    // Two entries are announced and three attempts fail on the way. The failed ones must not
    // count, or Commit would refuse the total.
    ArchiveWriter writer(out, ArchiveLayout::Ald, 1, 2);
    EXPECT_THROW(writer.AddEntryFromFile("A", 0, dir.path() / "missing"), Error);
    // Opening failed before anything was written: the archive goes on.
    writer.AddEntry("A", 0, std::vector<std::uint8_t>{1});
    EXPECT_THROW(writer.AddEntryFromFile("B", 0, dir.path()), Error) << "a folder is no entry";
    // Opening a pipe for reading normally blocks until another process opens it for writing, so a
    // plain open would make this test hang instead of fail.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    EXPECT_THROW(writer.AddEntryFromFile("B", 0, dir.path() / "pipe"), Error)
        << "a named pipe is no entry, and opening it waits for no writer";
    writer.AddEntry("B", 0, std::vector<std::uint8_t>{2});
    writer.Commit();
    // One sector each for the slots, the links and the first entry, then one for the second entry
    // and 16 bytes of footer. An entry here is a 32-byte header and one byte of data, padded to
    // 256.
    EXPECT_EQ(ReadFileBytes(out).size(), 3u * 256 + 256 + 16);
}

TEST(ArchiveWriter, ASourceThatChangesWhileReadAbandonsTheArchive) {
    TempDir dir;
    const auto out = dir.path() / "G.ALD";
    ArchiveWriter writer(out, ArchiveLayout::Ald, 1, 2);
    writer.AddEntry("A", 0, std::vector<std::uint8_t>{1});
    // A size of 0 by fstat, yet it reads as text.
    try {
        // Unlike a source that cannot be opened, this one fails during the copy, so the archive
        // cannot simply go on with the next entry. The file is provided by Linux under /proc.
        writer.AddEntryFromFile("B", 0, "/proc/self/status");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("/proc/self/status: cannot read: the file grew"));
    }
    // The entry itself is valid; it is refused because the earlier failure has ended the whole
    // archive. Commit below must fail for the same reason.
    try {
        writer.AddEntry("B", 0, std::vector<std::uint8_t>{2});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("abandoned"));
    }
    EXPECT_THROW(writer.Commit(), Error);
    // The writer still exists at this point, so the folder has to be empty without waiting for its
    // destructor.
    EXPECT_TRUE(FolderContents(dir.path()).empty());
}

TEST(ArchiveWriter, TheArchiveGetsTheUsualPermissions) {
    TempDir dir;
    // The mask is fixed so that the expected mode does not depend on the environment: 0666 without
    // the bits of 022 is 0644. It applies to the whole process and is therefore restored before
    // any check can leave the test.
    const mode_t old_mask = ::umask(022);
    WriteArchive(dir.path() / "P.ALD", ArchiveLayout::Ald, 1, {});
    ::umask(old_mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "P.ALD").c_str(), &st), 0);
    // st_mode also holds the file type, which the mask 0777 removes.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(AldEntryName, ConvertsFileNamesToCodePage932) {
    struct Case {
        const char* utf8;
        const char* want_hex; // nullptr: refused
        const char* message;
    };
    const std::string long_ascii(255, 'a');
    const std::string too_long_ascii(256, 'a');
    // 128 characters of two bytes each make 256 bytes in code page 932, one too many, although the
    // same text takes 384 bytes in UTF-8. The limit applies to the converted name. The table below
    // keeps pointers into these strings, so they must stay unchanged while it is in use.
    std::string kanji_128;
    for (int i = 0; i < 128; ++i)
        kanji_128 += "表";
    // A character that code page 932 lacks and a byte that is not valid UTF-8 are refused with the
    // same message.
    const Case cases[] = {
        {"RAMP48.PMS", "52 41 4d 50 34 38 2e 50 4d 53", nullptr},
        // The second byte of 表 is 0x5C, and stays a trail byte.
        {"ソフト表.PMS", "83 5c 83 74 83 67 95 5c 2e 50 4d 53", nullptr},
        {"😀.PMS", nullptr, "no code-page-932"},
        {"\xFF.PMS", nullptr, "no code-page-932"},
        {"", nullptr, "empty name"},
        {too_long_ascii.c_str(), nullptr, "256 bytes long"},
        {kanji_128.c_str(), nullptr, "256 bytes long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        if (c.want_hex) {
            const auto want = test::Hex(c.want_hex);
            EXPECT_EQ(AldEntryName(c.utf8), std::string(want.begin(), want.end()));
        } else {
            try {
                AldEntryName(c.utf8);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_THAT(e.what(), HasSubstr(c.message));
            }
        }
    }
    // 255 bytes is the longest name accepted, and ASCII letters pass through unchanged.
    EXPECT_EQ(AldEntryName(long_ascii), long_ascii);
}

TEST(FileTimeFromUnix, CountsHundredNanosecondsFrom1601) {
    struct Case {
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        std::uint64_t want;
    };
    // The result is the seconds times 10,000,000 plus the nanoseconds divided by 100, counted from
    // 1601, which lies 11644473600 seconds before 1970. The division drops the remainder, so
    // 123456789 ns add 1234567 units. A time before 1601 cannot be expressed in the unsigned
    // result and gives 0.
    const Case cases[] = {
        {0, 0, 116444736000000000ull},
        {934005904, 0, 125784795040000000ull}, // 1999-08-07T06:05:04Z, RAMP48.PMS of FIXA.ALD
        {934005904, 123456789, 125784795041234567ull},
        {-11644473600, 0, 0},
        {-11644473601, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileTimeFromUnix(c.seconds, c.nanoseconds), c.want) << c.seconds;
}

} // namespace
} // namespace tessaly
