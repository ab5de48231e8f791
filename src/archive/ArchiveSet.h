#pragma once

// Archive sets: the volumes of one game's archive (…A.ALD, …B.ALD, …; ACG.DAT, BCG.DAT, …),
// tied together by the link table that every volume holds.
//
//   VolumeNameOf(path)        what a file name says: the set it belongs to, its kind, its letter
//   FindSiblingVolumes(path)  every volume of the same set in the same folder, itself included
//   GroupVolumes(paths)       archives given together, sorted into sets and single archives
//   ArchiveSet(paths)         opens the volumes of one set (one volume is a set too) and
//                             numbers its entries by link number, noting where the link tables
//                             and the pointer tables disagree and which volumes are missing
//
// The writer of whole sets is `ArchiveSetWriter` (ArchiveSetWriter.h).

#include "archive/ArchiveReader.h"
#include "archive/LinkTable.h"
#include "base/Error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

// What a volume's file name tells. The volume letter is the last letter before ".ALD" of an
// ALD (FOOA.ALD: A) and the first letter of a DAT (ACG.DAT, BDISK.DAT: A, B); the set name is
// the file name without it.
struct VolumeName {
    TAldKind kind = akAld;
    std::string set_name;             // upper case: "FOO.ALD", "CG.DAT"
    std::optional<int> letter_volume; // A = 1, B = 2, …; none when no letter stands there
};

// No value when the name is no archive kind.
std::optional<VolumeName> VolumeNameOf(const std::filesystem::path& path);

// The file name of volume `volume` (1 ... 26) of the set that `path` belongs to, in the same
// folder and with the same case of the letter; empty when its name has no volume letter.
std::filesystem::path VolumeFileName(const std::filesystem::path& path, int volume);

// Every regular file in the folder of `path` with the same set name and kind (case ignored),
// `path` itself included, sorted by volume letter. A name without a volume letter has no
// siblings: then `path` alone. Folder read failures raise `Error`.
std::vector<std::filesystem::path> FindSiblingVolumes(const std::filesystem::path& path);

// The archives given together, in groups: those of one folder with the same set name and kind
// (and a volume letter) form one group sorted by letter, each other archive a group of its
// own; groups in the order in which their first archive was given. A file given twice counts
// once.
std::vector<std::vector<std::filesystem::path>>
GroupVolumes(std::span<const std::filesystem::path> paths);

// One opened volume of a set.
struct SetVolume {
    std::filesystem::path path;
    // The volume byte of an ALD's footer, else the letter of its name (A = 1), else 1.
    int number = 1;
    TUnAld archive; // opened without the design's cap on entries
    std::vector<LinkRecord> links;
    // For each pointer slot 1 ... Count, the first link number that names it; 0 for none.
    std::vector<std::int32_t> link_of_slot;
};

// One link number of a set, or an entry that no link number names.
struct SetEntry {
    std::int32_t link = 0; // 0 for an entry of a volume that no link number names
    int volume = 0;        // the volume number
    std::int32_t slot = 0; // the pointer slot in that volume
    // The volume given that holds it; null when that volume was not given.
    const SetVolume* source = nullptr;
    // The entry; null when it is missing (its volume was not given, or holds no such slot).
    const ArchiveEntry* entry = nullptr;

    bool IsMissing() const { return entry == nullptr; }
};

// Where the volumes of a set disagree.
struct SetProblem {
    enum class Kind {
        TablesDiffer,  // a volume's link table differs from the first volume's
        LinkPastTable, // a link names a slot that its volume's pointer table does not hold
        Unlinked,      // entries of a volume that no link number names
        MissingVolume, // links in a volume that was not given
    };
    Kind kind;
    Error error; // names the file
};

// The volumes of one set, opened together. Volumes must not be copied out: entries point into
// them. In a set of several DAT volumes, an entry's made name has its link number
// ("CG0005.VSP" for link 5), so that the volumes' names differ.
class ArchiveSet {
public:
    // Opens every file (an `Error` names the one that fails), each read as `kind` when one is
    // given, whatever its name, else as its name tells. Two files of the same volume number are
    // refused.
    explicit ArchiveSet(std::span<const std::filesystem::path> paths,
                        std::optional<TAldKind> kind = std::nullopt);
    ArchiveSet(ArchiveSet&&) = default;
    ArchiveSet& operator=(ArchiveSet&&) = default;
    ArchiveSet(const ArchiveSet&) = delete;
    ArchiveSet& operator=(const ArchiveSet&) = delete;

    // Sorted by volume number.
    const std::vector<SetVolume>& Volumes() const { return volumes_; }
    // The reader of volume `index` of `Volumes`, to extract from it.
    TUnAld& ArchiveAt(std::size_t index) { return volumes_[index].archive; }
    // The reader of the volume that holds a given entry (`source` must be set), to extract it.
    TUnAld& ArchiveOf(const SetEntry& entry);
    // Where that volume stands in `Volumes`.
    std::size_t VolumeIndex(const SetEntry& entry) const;
    ArchiveLayout Layout() const { return layout_; }

    // The set's link table: for each link number, the record of the first volume that has one
    // there.
    const std::vector<LinkRecord>& Links() const { return links_; }
    // Every link number that names a file, in order, each with its entry or marked missing.
    const std::vector<SetEntry>& Entries() const { return entries_; }
    // The entries of given volumes that no link number names.
    const std::vector<SetEntry>& Unlinked() const { return unlinked_; }
    // The link number's entry; null when no link number is `link`.
    const SetEntry* FindLink(std::int32_t link) const;

    // Volume numbers that the link table names but no file given is.
    const std::vector<int>& MissingVolumes() const { return missing_volumes_; }
    // Where the volumes disagree, each naming the file: link tables that differ from the first
    // volume's, links that name a slot their volume does not hold, entries no link names, and
    // missing volumes; one problem for each volume and kind.
    const std::vector<SetProblem>& Problems() const { return problems_; }

private:
    void Link();
    void AddProblem(SetProblem::Kind kind, const std::string& reason,
                    const std::filesystem::path& file);

    ArchiveLayout layout_ = ArchiveLayout::Ald;
    std::vector<SetVolume> volumes_;
    std::vector<LinkRecord> links_;
    std::vector<SetEntry> entries_;
    std::vector<SetEntry> unlinked_;
    std::vector<int> missing_volumes_;
    std::vector<SetProblem> problems_;
};

} // namespace tessaly
