#include "archive/ArchiveReader.h"
#include "archive/ArchiveSet.h"
#include "archive/ArchiveSetWriter.h"
#include "archive/ArchiveWriter.h"
#include "support/ErrorMessage.h"
#include "support/FixtureManifest.h"
#include "support/TestData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using ::testing::HasSubstr;

std::uint32_t U24(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
}
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

// An entry whose name, time stamp and bytes tell its link number apart from every other.
SetEntryToWrite EntryFor(std::int32_t link, int volume) {
    SetEntryToWrite entry;
    entry.link = link;
    entry.volume = volume;
    entry.name = "L" + std::to_string(link) + ".BIN";
    entry.filetime = 130000000000000000ull + static_cast<std::uint64_t>(link) * 977;
    entry.data.resize(static_cast<std::size_t>(link * 37 % 600));
    for (std::size_t b = 0; b < entry.data.size(); ++b)
        entry.data[b] = static_cast<std::uint8_t>(b * 13 + link);
    return entry;
}

std::vector<std::filesystem::path> Targets(const std::vector<SetVolumeTarget>& volumes) {
    std::vector<std::filesystem::path> paths;
    for (const auto& v : volumes)
        paths.push_back(v.target);
    return paths;
}

// Sets of two and three volumes with gaps in the link numbers, in both layouts: the raw bytes
// of every volume hold the whole link table, the slots in link order and (ALD) the footer; the
// set model reads every link back to the same entry.
TEST(ArchiveSetWriter, WritesEveryVolumeWithTheWholeLinkTable) {
    struct Case {
        const char* name;
        ArchiveLayout layout;
        std::vector<const char*> files;
        std::vector<std::pair<std::int32_t, int>> links; // link -> volume, in any order
    };
    const std::vector<Case> cases = {
        {"ald two",
         ArchiveLayout::Ald,
         {"GAMEA.ALD", "GAMEB.ALD"},
         {{1, 1}, {2, 2}, {3, 1}, {4, 2}}},
        {"ald three with gaps",
         ArchiveLayout::Ald,
         {"GAMEA.ALD", "GAMEB.ALD", "GAMEC.ALD"},
         {{9, 3}, {2, 1}, {3, 2}, {5, 1}, {6, 3}, {100, 2}, {101, 1}}},
        {"ald volume without files",
         ArchiveLayout::Ald,
         {"GAMEA.ALD", "GAMEB.ALD"},
         {{1, 1}, {4, 1}}},
        {"dat two", ArchiveLayout::Dat, {"ACG.DAT", "BCG.DAT"}, {{1, 2}, {2, 1}, {3, 1}}},
        {"dat three with gaps",
         ArchiveLayout::Dat,
         {"ADISK.DAT", "BDISK.DAT", "CDISK.DAT"},
         {{3, 1}, {4, 3}, {7, 2}, {8, 1}, {20, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<SetVolumeTarget> volumes;
        for (std::size_t v = 0; v < c.files.size(); ++v)
            volumes.push_back({static_cast<int>(v + 1), dir.path() / c.files[v]});
        std::vector<SetEntryToWrite> entries;
        for (const auto& [link, volume] : c.links)
            entries.push_back(EntryFor(link, volume));
        WriteArchiveSet(c.layout, volumes, entries);

        // Link order within each volume: the expected slot of every link.
        std::vector<std::pair<std::int32_t, int>> sorted = c.links;
        std::sort(sorted.begin(), sorted.end());
        const std::int32_t link_count = sorted.back().first;
        std::map<std::int32_t, std::pair<int, int>> want; // link -> volume, slot
        std::map<int, int> slots;
        for (const auto& [link, volume] : sorted)
            want[link] = {volume, ++slots[volume]};

        const bool ald = c.layout == ArchiveLayout::Ald;
        for (const SetVolumeTarget& volume : volumes) {
            SCOPED_TRACE(volume.target.filename().string());
            const auto bytes = ReadFileBytes(volume.target);
            const std::size_t link_at = ald ? U24(bytes, 0) * 256u : (U16(bytes, 0) - 1u) * 256u;
            for (std::int32_t link = 1; link <= link_count; ++link) {
                const std::size_t at = link_at + (ald ? 3u : 2u) * (link - 1u);
                const auto found = want.find(link);
                const int want_volume = found == want.end() ? 0 : found->second.first;
                const int want_slot = found == want.end() ? 0 : found->second.second;
                EXPECT_EQ(bytes[at], want_volume) << "link " << link;
                EXPECT_EQ(ald ? U16(bytes, at + 1) : bytes[at + 1], want_slot) << "link " << link;
            }
            const std::size_t entries_here = static_cast<std::size_t>(slots[volume.volume]);
            if (ald) {
                EXPECT_EQ(bytes.size() % 256, 16u);
                const std::size_t footer = bytes.size() - 16;
                EXPECT_EQ(U24(bytes, 3 * (entries_here + 1)) * 256u, footer);
                EXPECT_EQ(bytes[footer + 8], volume.volume);
                EXPECT_EQ(U16(bytes, footer + 9), static_cast<std::uint32_t>(link_count));
            } else {
                EXPECT_EQ(bytes[link_at + 2u * link_count], 0x1A);
                EXPECT_EQ((U16(bytes, 2 * (entries_here + 1)) - 1u) * 256u, bytes.size());
            }
        }

        const ArchiveSet set(Targets(volumes));
        EXPECT_TRUE(set.Problems().empty()) << set.Problems().front().error.what();
        ASSERT_EQ(set.Entries().size(), sorted.size());
        for (const auto& [link, volume] : sorted) {
            SCOPED_TRACE(link);
            const SetEntry* entry = set.FindLink(link);
            ASSERT_NE(entry, nullptr);
            ASSERT_FALSE(entry->IsMissing());
            EXPECT_EQ(entry->volume, volume);
            EXPECT_EQ(entry->slot, want[link].second);
            EXPECT_EQ(entry->source->link_of_slot[entry->slot - 1u], link);
            const SetEntryToWrite written = EntryFor(link, volume);
            auto data = written.data;
            if (ald) {
                EXPECT_EQ(entry->entry->name, written.name);
                EXPECT_EQ(entry->entry->time_stamp, written.filetime);
            } else {
                data.resize((data.size() + 255) / 256 * 256, 0);
            }
            EXPECT_EQ(entry->source->archive.ReadEntry(*entry->entry), data);
        }
    }
}

// One volume numbered 1 ... n is exactly what the one-volume writer writes: the fixtures, whose
// makers wrote them that way, come out byte for byte.
TEST(ArchiveSetWriter, OneVolumeIsTheOneVolumeWritersOutput) {
    struct Case {
        const char* path;
        ArchiveLayout layout;
        int volume;
    };
    const Case cases[] = {
        {"archives/FIXA.ALD", ArchiveLayout::Ald, 1},
        {"archives/FIXSA.ALD", ArchiveLayout::Ald, 1},
        {"archives/FIXCG.DAT", ArchiveLayout::Dat, 6},
        {"archives/FIXDISK.DAT", ArchiveLayout::Dat, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TUnAld original(test::FixturePath(c.path));
        std::vector<SetEntryToWrite> entries;
        for (const ArchiveEntry& e : original.Entries()) {
            SetEntryToWrite entry;
            entry.link = e.number;
            entry.volume = c.volume;
            entry.name = e.name;
            entry.filetime = e.time_stamp;
            entry.header_length = c.layout == ArchiveLayout::Ald
                                      ? std::optional<std::uint32_t>(e.header_size)
                                      : std::nullopt;
            entry.data = original.ReadEntry(e);
            entries.push_back(std::move(entry));
        }
        TempDir dir;
        const auto out = dir.path() / std::filesystem::path(c.path).filename();
        const SetVolumeTarget volumes[] = {{c.volume, out}};
        WriteArchiveSet(c.layout, volumes, entries);
        EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(test::FixturePath(c.path)));
    }
}

// A header length as recorded is kept, longer than the name needs; the reader finds the data
// behind it.
TEST(ArchiveSetWriter, KeepsARecordedHeaderLength) {
    TempDir dir;
    const auto out = dir.path() / "HA.ALD";
    ArchiveSetWriter writer(ArchiveLayout::Ald, std::vector<SetVolumeTarget>{{1, out}},
                            std::vector<SetLink>{{1, 1}, {2, 1}});
    const std::vector<std::uint8_t> data = {1, 2, 3, 4};
    writer.AddEntry(1, "A.BIN", 7, data, 80);
    writer.AddEntry(2, "B.BIN", 8, data);
    writer.Commit();
    const TUnAld reader(out);
    ASSERT_EQ(reader.Count(), 2);
    EXPECT_EQ(reader.Entries()[0].header_size, 80u);
    EXPECT_EQ(reader.Entries()[1].header_size, 32u);
    EXPECT_EQ(reader.ReadEntry(reader.Entries()[0]), data);
    EXPECT_EQ(reader.Entries()[0].name, "A.BIN");
}

// The entries stream from files as well as from memory, to the same bytes.
TEST(ArchiveSetWriter, StreamsEntriesFromFiles) {
    TempDir dir;
    TempDir sources;
    const std::vector<SetVolumeTarget> memory = {{1, dir.path() / "MA.ALD"},
                                                 {2, dir.path() / "MB.ALD"}};
    const std::vector<SetVolumeTarget> files = {{1, dir.path() / "FA.ALD"},
                                                {2, dir.path() / "FB.ALD"}};
    std::vector<SetEntryToWrite> entries = {EntryFor(1, 2), EntryFor(3, 1), EntryFor(4, 2)};
    WriteArchiveSet(ArchiveLayout::Ald, memory, entries);
    ArchiveSetWriter writer(ArchiveLayout::Ald, files,
                            std::vector<SetLink>{{1, 2}, {3, 1}, {4, 2}});
    for (const SetEntryToWrite& entry : entries) {
        const auto source = sources.path() / entry.name;
        test::WriteFileBytes(source, entry.data);
        writer.AddEntryFromFile(entry.link, entry.name, entry.filetime, source);
    }
    EXPECT_FALSE(std::filesystem::exists(files[0].target));
    writer.Commit();
    EXPECT_EQ(ReadFileBytes(files[0].target), ReadFileBytes(memory[0].target));
    EXPECT_EQ(ReadFileBytes(files[1].target), ReadFileBytes(memory[1].target));
}

// What the layout or the plan cannot hold is refused before any file is in place, naming the
// link number.
TEST(ArchiveSetWriter, RefusesWhatTheSetCannotHold) {
    struct Case {
        const char* name;
        ArchiveLayout layout;
        std::vector<SetVolumeTarget> volumes; // file names inside the test's folder
        std::vector<SetLink> links;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"link 0", ArchiveLayout::Ald, {{1, "XA.ALD"}}, {{0, 1}}, "link 0: a link number is 1"},
        {"link twice",
         ArchiveLayout::Ald,
         {{1, "XA.ALD"}},
         {{2, 1}, {2, 1}},
         "link 2 is given twice"},
        {"unknown volume",
         ArchiveLayout::Ald,
         {{1, "XA.ALD"}},
         {{1, 1}, {2, 3}},
         "link 2 is in volume 3, which is not among the volumes"},
        {"volume twice",
         ArchiveLayout::Ald,
         {{1, "XA.ALD"}, {1, "XB.ALD"}},
         {{1, 1}},
         "volume 1 is given twice"},
        {"volume 0", ArchiveLayout::Dat, {{0, "ACG.DAT"}}, {{1, 0}}, "volume 0 is out of range"},
        {"too many links",
         ArchiveLayout::Ald,
         {{1, "XA.ALD"}},
         {{65536, 1}},
         "link 65536 is past the 65535 link numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto volumes = c.volumes;
        for (auto& v : volumes)
            v.target = dir.path() / v.target;
        EXPECT_THAT(test::ErrorMessageOf([&] { ArchiveSetWriter(c.layout, volumes, c.links); }),
                    HasSubstr(c.want));
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }

    // A DAT volume holds at most 255 files: its link records name the slot in one byte.
    TempDir dir;
    std::vector<SetLink> links;
    for (std::int32_t link = 1; link <= 257; ++link)
        links.push_back({link, link == 1 ? 2 : 1});
    const std::vector<SetVolumeTarget> dat = {{1, dir.path() / "ACG.DAT"},
                                              {2, dir.path() / "BCG.DAT"}};
    EXPECT_THAT(test::ErrorMessageOf([&] { ArchiveSetWriter(ArchiveLayout::Dat, dat, links); }),
                HasSubstr("256 entries are too many; a DAT volume holds at most 255"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Entries come in link order, each link once; a set missing one is never put in place.
TEST(ArchiveSetWriter, TakesEntriesInLinkOrderAndAllOfThem) {
    TempDir dir;
    const std::vector<SetVolumeTarget> volumes = {{1, dir.path() / "OA.ALD"},
                                                  {2, dir.path() / "OB.ALD"}};
    const std::vector<SetLink> links = {{1, 1}, {5, 2}, {7, 1}};
    const std::vector<std::uint8_t> data = {9};
    {
        ArchiveSetWriter writer(ArchiveLayout::Ald, volumes, links);
        EXPECT_THAT(test::ErrorMessageOf([&] { writer.AddEntry(5, "X", 0, data); }),
                    HasSubstr("link 5 was given where link 1 comes next"));
        writer.AddEntry(1, "X", 0, data);
        writer.AddEntry(5, "Y", 0, data);
        EXPECT_THAT(test::ErrorMessageOf([&] { writer.Commit(); }),
                    HasSubstr("link 7 has no entry"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    {
        ArchiveSetWriter writer(ArchiveLayout::Ald, volumes, links);
        writer.AddEntry(1, "X", 0, data);
        writer.AddEntry(5, "Y", 0, data);
        writer.AddEntry(7, "Z", 0, data);
        EXPECT_THAT(test::ErrorMessageOf([&] { writer.AddEntry(8, "W", 0, data); }),
                    HasSubstr("every link number already has its entry"));
        writer.Commit();
    }
    EXPECT_TRUE(std::filesystem::exists(volumes[0].target));
    EXPECT_TRUE(std::filesystem::exists(volumes[1].target));
    // A failing entry names its link number.
    TempDir other;
    ArchiveSetWriter writer(ArchiveLayout::Ald,
                            std::vector<SetVolumeTarget>{{1, other.path() / "NA.ALD"}},
                            std::vector<SetLink>{{3, 1}});
    EXPECT_THAT(test::ErrorMessageOf([&] { writer.AddEntry(3, std::string("A\0B", 3), 0, data); }),
                HasSubstr("the name holds a zero byte (link 3)"));
}

// A volume of more than 2,999 entries: the command line's reader lists every one, the design's
// cursor stops at its cap and says so.
TEST(ArchiveSetWriter, AVolumeHoldsMoreEntriesThanTheDesignsCap) {
    TempDir dir;
    const std::vector<SetVolumeTarget> volumes = {{1, dir.path() / "BIGA.ALD"},
                                                  {2, dir.path() / "BIGB.ALD"}};
    std::vector<SetEntryToWrite> entries;
    for (std::int32_t link = 1; link <= 3200; ++link) {
        SetEntryToWrite entry;
        entry.link = link;
        entry.volume = link == 2 ? 2 : 1;
        entry.name = "E" + std::to_string(link);
        entry.data = {static_cast<std::uint8_t>(link), static_cast<std::uint8_t>(link >> 8)};
        entries.push_back(std::move(entry));
    }
    WriteArchiveSet(ArchiveLayout::Ald, volumes, entries);

    const TUnAld whole(volumes[0].target, EntryLimit::None);
    ASSERT_EQ(whole.Count(), 3199);
    EXPECT_FALSE(whole.CountLimited());
    EXPECT_EQ(whole.Entries().back().name, "E3200");
    EXPECT_EQ(whole.ReadEntry(whole.Entries().back()),
              (std::vector<std::uint8_t>{3200 & 0xFF, 3200 >> 8}));
    EXPECT_EQ(whole.FooterVolume(), 1);

    const TUnAld capped(volumes[0].target);
    EXPECT_EQ(capped.Count(), TUnAld::kMaxCount);
    EXPECT_TRUE(capped.CountLimited());

    const ArchiveSet set(Targets(volumes));
    EXPECT_TRUE(set.Problems().empty());
    ASSERT_EQ(set.Entries().size(), 3200u);
    EXPECT_EQ(set.FindLink(3200)->entry->name, "E3200");
    EXPECT_EQ(set.FindLink(3200)->slot, 3199);
    EXPECT_EQ(set.FindLink(2)->volume, 2);
}

} // namespace
} // namespace tessaly
