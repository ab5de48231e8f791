/*
 * Checks how archive volumes are recognised by file name, gathered into sets and read as one list
 * of entries ordered by link number. The naming tests work on paths alone or on one-byte dummy
 * files. The set tests write real volumes into a temporary folder with MakeSet, sometimes damage a
 * link table with PatchAldLink, and then open the paths as an ArchiveSet. What the set could not
 * reconcile is read back as message text through Messages, while two files claiming the same
 * volume make the constructor throw. The last test holds the fixture archives against the
 * manifest.
 */
#include "archive/ArchiveSet.h"
#include "archive/ArchiveSetWriter.h"
#include "support/ErrorMessage.h"
#include "support/FixtureManifest.h"
#include "support/TestData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Reduces the problems to their texts in reported order, so that one ElementsAre checks their
// number, order and wording together.
std::vector<std::string> Messages(const ArchiveSet& set) {
    std::vector<std::string> messages;
    for (const SetProblem& p : set.Problems())
        messages.push_back(p.error.what());
    return messages;
}

// Writes a set into `folder`: files[v] is volume v + 1; link -> volume.
std::vector<std::filesystem::path> MakeSet(const std::filesystem::path& folder,
                                           ArchiveLayout layout,
                                           const std::vector<std::string>& files,
                                           const std::vector<std::pair<std::int32_t, int>>& links) {
    std::vector<SetVolumeTarget> volumes;
    std::vector<std::filesystem::path> paths;
    for (std::size_t v = 0; v < files.size(); ++v) {
        volumes.push_back({static_cast<int>(v + 1), folder / files[v]});
        paths.push_back(folder / files[v]);
    }
    std::vector<SetEntryToWrite> entries;
    for (const auto& [link, volume] : links) {
        SetEntryToWrite entry;
        entry.link = link;
        entry.volume = volume;
        entry.name = "N" + std::to_string(link) + ".BIN";
        // Link n gets n bytes of value n, so link 9 holds nine bytes of 0x09. Link numbers must
        // not be negative, since the cast would turn them into a huge size.
        entry.data.assign(static_cast<std::size_t>(link), static_cast<std::uint8_t>(link));
        entries.push_back(std::move(entry));
    }
    WriteArchiveSet(layout, volumes, entries);
    return paths;
}

// Overwrites link record `link` of an ALD volume.
void PatchAldLink(const std::filesystem::path& path, std::int32_t link, std::uint8_t volume,
                  std::uint16_t slot) {
    auto bytes = ReadFileBytes(path);
    // The first three bytes are the little-endian sector number of the link table, in sectors of
    // 256 bytes, and each link record takes three bytes. With the table in sector 1, link 3 lies
    // at 256 + 3 * 2 = 262. Links count from 1 and the caller keeps them inside the table, as
    // nothing is checked here.
    const std::size_t at =
        (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) * 256u + 3u * (link - 1u);
    // A record is the volume in one byte, then the slot with its low byte first. Volume 0 with
    // slot 0 means that the link names no file.
    bytes[at] = volume;
    bytes[at + 1] = static_cast<std::uint8_t>(slot);
    bytes[at + 2] = static_cast<std::uint8_t>(slot >> 8);
    WriteFileBytes(path, bytes);
}

TEST(VolumeName, TellsTheSetAndTheLetter) {
    struct Case {
        const char* path;
        bool archive;
        TAldKind kind;
        const char* set_name;
        std::optional<int> volume;
    };
    // In an ALD the volume letter is the last one before the extension, in a DAT the first of the
    // name. The set name is the rest in upper case, so FIXCG.DAT is volume 6 (F) of IXCG.DAT. A
    // digit in the letter's place leaves the name whole and the volume empty, yet the file still
    // counts as an archive.
    const Case cases[] = {
        {"GAMEA.ALD", true, akAld, "GAME.ALD", 1},
        {"dir/gameb.ald", true, akAld, "GAME.ALD", 2},
        {"GAMEz.Ald", true, akAld, "GAME.ALD", 26},
        {"FIXSA.ALD", true, akAld, "FIXS.ALD", 1},
        {"GAME1.ALD", true, akAld, "GAME1.ALD", std::nullopt},
        {"ACG.DAT", true, akCgDat, "CG.DAT", 1},
        {"bcg.dat", true, akCgDat, "CG.DAT", 2},
        {"CDISK.DAT", true, akDiskDat, "DISK.DAT", 3},
        {"FIXCG.DAT", true, akCgDat, "IXCG.DAT", 6},
        {"1CG.DAT", true, akCgDat, "1CG.DAT", std::nullopt},
        {"README.TXT", false, akAld, "", std::nullopt},
        {"OTHER.DAT", false, akAld, "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto name = VolumeNameOf(c.path);
        // Fatal, because a missing name must not be dereferenced below. For names that are no
        // archive the other expected values are fillers and are not compared.
        ASSERT_EQ(name.has_value(), c.archive);
        if (!name)
            continue;
        EXPECT_EQ(name->kind, c.kind);
        EXPECT_EQ(name->set_name, c.set_name);
        EXPECT_EQ(name->letter_volume, c.volume);
    }
    // Only the letter changes: the folder stays, and the new letter takes the case of the old one.
    // A name without a volume letter has no siblings to name, so the result is an empty path.
    EXPECT_EQ(VolumeFileName("d/gamea.ald", 3), std::filesystem::path("d/gamec.ald"));
    EXPECT_EQ(VolumeFileName("ACG.DAT", 2), std::filesystem::path("BCG.DAT"));
    EXPECT_EQ(VolumeFileName("GAME1.ALD", 2), std::filesystem::path());
}

TEST(FindSiblingVolumes, FindsTheOtherVolumesBesideOne) {
    TempDir dir;
    for (const char* name : {"GAMEA.ALD", "gameb.ald", "GAMED.ALD", "GAMEA.DAT", "OTHERA.ALD",
                             "ACG.DAT", "BCG.DAT", "ADISK.DAT", "GAME.ALD"})
        WriteFileBytes(dir.path() / name, {0});
    std::filesystem::create_directory(dir.path() / "GAMEC.ALD"); // a folder is no volume
    const auto in = [&](const char* name) { return dir.path() / name; };
    // Asking from volume 4 still yields the list from volume 1 on, the asked file included. The
    // match ignores case, and the gap at C does not end the search before D.
    EXPECT_THAT(FindSiblingVolumes(in("GAMED.ALD")),
                ElementsAre(in("GAMEA.ALD"), in("gameb.ald"), in("GAMED.ALD")));
    EXPECT_THAT(FindSiblingVolumes(in("BCG.DAT")), ElementsAre(in("ACG.DAT"), in("BCG.DAT")));
    EXPECT_THAT(FindSiblingVolumes(in("ADISK.DAT")), ElementsAre(in("ADISK.DAT")));
    EXPECT_THAT(FindSiblingVolumes(in("GAME.ALD")), ElementsAre(in("GAME.ALD")));
    // Found from the current folder, the paths as given.
    const auto cwd = std::filesystem::current_path();
    // A bare file name has no folder part, so the search must fall back to the current folder and
    // return names without a folder in front.
    std::filesystem::current_path(dir.path());
    const auto here = FindSiblingVolumes("ACG.DAT");
    // The current folder belongs to the whole process, so it is put back before the result is
    // checked and before the temporary folder goes away.
    std::filesystem::current_path(cwd);
    EXPECT_THAT(here, ElementsAre("ACG.DAT", "BCG.DAT"));
}

TEST(GroupVolumes, PutsTheVolumesOfOneSetTogether) {
    const std::vector<std::filesystem::path> given = {"x/GAMEB.ALD", "ACG.DAT",     "x/OTHERA.ALD",
                                                      "x/GAMEA.ALD", "y/GAMEC.ALD", "x/./GAMEB.ALD",
                                                      "BDISK.DAT",   "BCG.DAT",     "GAME.ALD"};
    // Groups come in the order in which their first member was given, while the volumes inside a
    // group are sorted by number. The folder is part of a set's identity, so y/GAMEC.ALD stands
    // alone, and x/./GAMEB.ALD is dropped as a second spelling of x/GAMEB.ALD. None of these files
    // exists, so the paths alone decide.
    const auto groups = GroupVolumes(given);
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_THAT(groups, ElementsAre(Paths{"x/GAMEA.ALD", "x/GAMEB.ALD"},
                                    Paths{"ACG.DAT", "BCG.DAT"}, Paths{"x/OTHERA.ALD"},
                                    Paths{"y/GAMEC.ALD"}, Paths{"BDISK.DAT"}, Paths{"GAME.ALD"}));
}

// Volumes given in any order are sorted by their number; a missing volume's links are listed
// as missing, and named in one problem.
TEST(ArchiveSet, NumbersEntriesByLinkAndListsMissingVolumes) {
    TempDir dir;
    const auto paths = MakeSet(dir.path(), ArchiveLayout::Ald, {"GA.ALD", "GB.ALD", "GC.ALD"},
                               {{1, 2}, {2, 1}, {4, 3}, {5, 3}, {6, 3}, {9, 1}, {12, 3}});
    // Volume 2 comes before volume 1 here. GC.ALD lies in the same folder but is not given, and so
    // counts as missing.
    const std::vector<std::filesystem::path> given = {paths[1], paths[0]};
    const ArchiveSet set(given);
    ASSERT_EQ(set.Volumes().size(), 2u);
    EXPECT_EQ(set.Volumes()[0].number, 1);
    EXPECT_EQ(set.Volumes()[1].number, 2);
    EXPECT_THAT(set.MissingVolumes(), ElementsAre(3));
    std::vector<std::int32_t> links;
    std::vector<std::int32_t> missing;
    for (const SetEntry& e : set.Entries()) {
        links.push_back(e.link);
        if (e.IsMissing())
            missing.push_back(e.link);
    }
    // Numbers without a file, such as 3 or 7, leave no entry behind; the list skips them and stays
    // in ascending order.
    EXPECT_THAT(links, ElementsAre(1, 2, 4, 5, 6, 9, 12));
    EXPECT_THAT(missing, ElementsAre(4, 5, 6, 12));
    EXPECT_EQ(set.FindLink(9)->entry->name, "N9.BIN");
    // Volume 1 holds links 2 and 9, in that order, so link 9 is its slot 2.
    EXPECT_EQ(set.FindLink(9)->slot, 2);
    // A link into a missing volume is found but has no source, whereas link 3, which names no file
    // at all, gives a null result. Callers must tell the two apart.
    EXPECT_EQ(set.FindLink(4)->source, nullptr);
    EXPECT_EQ(set.FindLink(3), nullptr);
    EXPECT_THAT(Messages(set),
                ElementsAre(HasSubstr("volume 3 (GC.ALD) is missing: links 4 to 6, 12 are "
                                      "listed as missing")));
}

// Where the tables disagree: a volume's table differs from the first's, a link names a slot
// past the pointer table, an entry has no link number.
TEST(ArchiveSet, ReportsTablesThatDisagree) {
    TempDir dir;
    const auto paths =
        MakeSet(dir.path(), ArchiveLayout::Ald, {"DA.ALD", "DB.ALD"}, {{1, 1}, {2, 2}, {3, 1}});
    PatchAldLink(paths[1], 3, 1, 9); // B says link 3 is slot 9 of A
    PatchAldLink(paths[0], 2, 0, 0); // A drops link 2
    const ArchiveSet set(paths);
    // One problem per volume: the first link where its table differs.
    EXPECT_THAT(Messages(set),
                ElementsAre(paths[1].string() + ": its link table differs from that of " +
                            paths[0].string() +
                            ": link 2 names no file there, volume 2 slot 1 here"));
    // The set's table takes each link from the first volume that has a file there: link 2
    // from B, link 3 from A.
    EXPECT_EQ(set.FindLink(2)->entry->name, "N2.BIN");
    // A holds links 1 and 3 as its slots 1 and 2. A is the first volume with a file for link 3, so
    // the slot 9 that B claims is not used.
    EXPECT_EQ(set.FindLink(3)->slot, 2);

    // A link past the volume's pointer table is listed as missing.
    TempDir other;
    const auto lone = MakeSet(other.path(), ArchiveLayout::Ald, {"LA.ALD"}, {{1, 1}, {2, 1}});
    PatchAldLink(lone[0], 2, 1, 7);
    const ArchiveSet past(lone);
    EXPECT_TRUE(past.FindLink(2)->IsMissing());
    // One bad record shows from both sides: link 2 leads nowhere, and entry 2, which it used to
    // name, is left without a link.
    EXPECT_THAT(Messages(past),
                ElementsAre(HasSubstr("LA.ALD: link 2 names pointer slot 7, but the pointer "
                                      "table holds 2 entries"),
                            HasSubstr("LA.ALD: no link number names entry 2 of volume 1")));
    EXPECT_EQ(past.Unlinked().size(), 1u);
    // The vector starts at slot 1, so its first element says that slot 1 has link 1, and the 0
    // says that no link names slot 2.
    EXPECT_EQ(past.Volumes()[0].link_of_slot, (std::vector<std::int32_t>{1, 0}));
}

TEST(ArchiveSet, RefusesTwoFilesOfOneVolume) {
    TempDir dir;
    const auto a = MakeSet(dir.path(), ArchiveLayout::Dat, {"ACG.DAT"}, {{1, 1}});
    TempDir other;
    const auto b = MakeSet(other.path(), ArchiveLayout::Dat, {"ACG.DAT"}, {{1, 1}});
    // The letter A makes both files volume 1 although they lie in different folders. No choice
    // between them is made: the constructor throws instead of listing a problem.
    const std::vector<std::filesystem::path> both = {a[0], b[0]};
    EXPECT_THAT(test::ErrorMessageOf([&] { ArchiveSet set(both); }), HasSubstr("is volume 1 too"));
}

// The fixture archives, each a set of one: its links name its own slots 1 ... n, its volume is
// the one the manifest gives (the footer's, or the letter of a DAT's name).
TEST(ArchiveSet, ReadsTheFixtureArchivesAsSetsOfOne) {
    for (const auto& archive : test::Manifest()["archives"]) {
        const std::string path = archive["path"].get<std::string>();
        SCOPED_TRACE(path);
        const std::vector<std::filesystem::path> paths = {test::FixturePath(path)};
        const ArchiveSet set(paths);
        EXPECT_TRUE(set.Problems().empty());
        EXPECT_EQ(set.Volumes()[0].number, archive["volume"].get<int>());
        // Each element is a pair of volume and slot, and its position gives the link: element 0
        // describes link 1.
        const auto& table = archive["layout"]["link_table"];
        ASSERT_EQ(set.Entries().size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            const SetEntry& entry = set.Entries()[i];
            EXPECT_EQ(entry.link, static_cast<std::int32_t>(i + 1));
            EXPECT_EQ(entry.volume, table[i][0].get<int>());
            EXPECT_EQ(entry.slot, table[i][1].get<int>());
            // Fatal, because the next line reads through the entry pointer, which a missing entry
            // cannot be relied on to have.
            ASSERT_FALSE(entry.IsMissing());
            EXPECT_EQ(entry.entry->number, entry.slot);
        }
    }
}

} // namespace
} // namespace tessaly
