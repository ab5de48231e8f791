/*
 * Turns the file names of archive volumes into sets, then joins the opened volumes of one set
 * through their link tables. The name functions split a file name into kind, volume letter and set
 * name; the sibling search and the grouping compare those parts and open no archive. The
 * `ArchiveSet` constructor opens and numbers the volumes, sorts them, and calls `Link` last, which
 * merges the tables, lists the entries and collects problems. The entries hold pointers into
 * `volumes_`, so that vector must not grow or be reordered after `Link` has run.
 */
#include "archive/ArchiveSet.h"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <system_error>

namespace tessaly {
namespace {

// A name can tell only volumes 1 to 26; a number from a footer byte may be higher, and then no
// file name can be made for it.
constexpr int kLetters = 26;

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string s) {
    for (char& c : s)
        c = UpperAscii(c);
    return s;
}

// Where the volume letter stands in a file name of this kind, when a letter stands there.
std::optional<std::size_t> LetterPosition(const std::string& name, TAldKind kind) {
    // In "FOOA.ALD" the dot is at 4, so the letter is at 3. A dot at position 0 is refused before
    // `name[dot - 1]` could read in front of the string.
    if (kind == akAld) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0 || !IsAsciiLetter(name[dot - 1]))
            return std::nullopt;
        return dot - 1;
    }
    if (name.empty() || !IsAsciiLetter(name[0]))
        return std::nullopt;
    return 0;
}

// Links "1, 2, 5 to 9" for messages.
std::string LinkList(const std::vector<std::int32_t>& links) {
    std::string text;
    for (std::size_t i = 0; i < links.size();) {
        std::size_t j = i;
        while (j + 1 < links.size() && links[j + 1] == links[j] + 1)
            ++j;
        if (!text.empty())
            text += ", ";
        text += j == i ? fmt::format("{}", links[i]) : fmt::format("{} to {}", links[i], links[j]);
        i = j + 1;
    }
    return text;
}

std::string RecordText(const LinkRecord& record) {
    if (record.IsEmpty())
        return "no file";
    return fmt::format("volume {} slot {}", record.volume, record.slot);
}

} // namespace

// The name is put in upper case before it is split, so names that differ only in case compare
// equal: "fooB.ald" gives volume 2 and set name "FOO.ALD". Without a letter the set name is the
// whole upper-case file name.
std::optional<VolumeName> VolumeNameOf(const std::filesystem::path& path) {
    const std::optional<TAldKind> kind = AldKindOf(path);
    if (!kind)
        return std::nullopt;
    VolumeName name;
    name.kind = *kind;
    std::string file = UpperAscii(path.filename().string());
    if (const std::optional<std::size_t> at = LetterPosition(file, *kind)) {
        name.letter_volume = file[*at] - 'A' + 1;
        file.erase(*at, 1);
    }
    name.set_name = std::move(file);
    return name;
}

std::filesystem::path VolumeFileName(const std::filesystem::path& path, int volume) {
    const std::optional<TAldKind> kind = AldKindOf(path);
    std::string file = path.filename().string();
    const std::optional<std::size_t> at = kind ? LetterPosition(file, *kind) : std::nullopt;
    if (!at || volume < 1 || volume > kLetters)
        return {};
    // `LetterPosition` has made sure of an ASCII letter, and the lower-case ones all lie above the
    // upper-case ones, so one comparison tells the case. Volume 3 beside "fooa.ald" is 'a' + 3 -
    // 1, hence "fooc.ald".
    const char base = file[*at] >= 'a' ? 'a' : 'A';
    file[*at] = static_cast<char>(base + volume - 1);
    return path.parent_path() / file;
}

std::vector<std::filesystem::path> FindSiblingVolumes(const std::filesystem::path& path) {
    const std::optional<VolumeName> own = VolumeNameOf(path);
    if (!own || !own->letter_volume)
        return {path};
    // A bare file name has an empty parent path, which cannot be listed, so "." stands in for it.
    // The results are built from `path.parent_path()` instead and so get no "./" in front.
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::vector<std::pair<int, std::filesystem::path>> found;
    bool self_found = false;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        throw Error(ErrorKind::CannotOpen,
                    fmt::format("cannot read the folder: {}", error.message()), folder)
            .WithSystemError(error.value());
    for (const std::filesystem::directory_entry& item : it) {
        const std::optional<VolumeName> name = VolumeNameOf(item.path());
        if (!name || !name->letter_volume || name->kind != own->kind ||
            name->set_name != own->set_name)
            continue;
        // With an error code the check does not throw: an item whose type cannot be read counts as
        // no regular file and is skipped.
        std::error_code type_error;
        if (!item.is_regular_file(type_error))
            continue;
        const bool is_self = item.path().filename() == path.filename();
        self_found = self_found || is_self;
        // Keep the path as given for the volume given, the others beside it.
        found.emplace_back(*name->letter_volume,
                           is_self ? path : path.parent_path() / item.path().filename());
    }
    // The volume given stays in the result even when the folder listing did not show it as a
    // regular file.
    if (!self_found)
        found.emplace_back(*own->letter_volume, path);
    // Directory order is unspecified. The pairs sort by volume number first, then by path where
    // two files have the same letter.
    std::sort(found.begin(), found.end());
    std::vector<std::filesystem::path> paths;
    paths.reserve(found.size());
    for (auto& [volume, sibling] : found)
        paths.push_back(std::move(sibling));
    return paths;
}

std::vector<std::vector<std::filesystem::path>>
GroupVolumes(std::span<const std::filesystem::path> paths) {
    std::vector<std::vector<std::filesystem::path>> groups;
    // Set key (folder, kind, set name) -> its group.
    std::map<std::tuple<std::filesystem::path, int, std::string>, std::size_t> sets;
    std::vector<std::filesystem::path> seen;
    for (const std::filesystem::path& path : paths) {
        // Duplicates are found by the text of the path alone: "a/./FOOA.ALD" equals "a/FOOA.ALD",
        // but a relative and an absolute path to one file count as two.
        const std::filesystem::path normal = path.lexically_normal();
        if (std::find(seen.begin(), seen.end(), normal) != seen.end())
            continue;
        seen.push_back(normal);
        const std::optional<VolumeName> name = VolumeNameOf(path);
        if (!name || !name->letter_volume) {
            groups.push_back({path});
            continue;
        }
        const auto key =
            std::make_tuple(normal.parent_path(), static_cast<int>(name->kind), name->set_name);
        // `groups.size()` is the index the new group will get. For a key already there `emplace`
        // changes nothing and `it` leads to the existing group. Indexes are kept rather than
        // pointers because `groups` may reallocate as it grows.
        const auto [it, added] = sets.emplace(key, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(path);
    }
    for (std::vector<std::filesystem::path>& group : groups) {
        // The comparison dereferences `VolumeNameOf` unchecked. That holds because a path without
        // a kind or letter sits alone in its group, where nothing is compared.
        std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
            return VolumeNameOf(a)->letter_volume.value_or(0) <
                   VolumeNameOf(b)->letter_volume.value_or(0);
        });
    }
    return groups;
}

ArchiveSet::ArchiveSet(std::span<const std::filesystem::path> paths, std::optional<TAldKind> kind) {
    volumes_.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        SetVolume& volume = volumes_.emplace_back();
        volume.path = path;
        try {
            volume.archive =
                kind ? TUnAld(path, *kind, EntryLimit::None) : TUnAld(path, EntryLimit::None);
        } catch (const Error& e) {
            // Adds the path of the volume being opened, so that the caller can tell which of
            // several files failed.
            throw e.WithFile(path);
        }
        if (!volume.archive.Layout())
            throw Error(ErrorKind::NotAnArchive,
                        "not an archive: the name must end in .ALD, or in .DAT with CG or DISK "
                        "in it",
                        path);
        // Each volume sets this anew, so the last path given decides; the paths are expected to
        // share one layout.
        layout_ = *volume.archive.Layout();
        // The footer's number goes before the letter of the name, so an ALD that was renamed keeps
        // its number. When the file name is no archive kind, possible with a `kind` given, the
        // default 1 stays.
        if (const std::optional<std::uint8_t> footer = volume.archive.FooterVolume())
            volume.number = *footer;
        else if (const std::optional<VolumeName> name = VolumeNameOf(path))
            volume.number = name->letter_volume.value_or(1);
        volume.links = volume.archive.ReadLinkTable();
    }
    // Must come before `Link`, which takes addresses of these elements and treats the first one as
    // the reference for the link tables.
    std::stable_sort(volumes_.begin(), volumes_.end(),
                     [](const SetVolume& a, const SetVolume& b) { return a.number < b.number; });
    // After the sort equal numbers are neighbours, so comparing each volume with the one before
    // finds every clash. `Link` looks volumes up by number and needs them unique.
    for (std::size_t i = 1; i < volumes_.size(); ++i) {
        if (volumes_[i].number == volumes_[i - 1].number)
            throw Error(ErrorKind::NotAnArchive,
                        fmt::format("{} is volume {} too", volumes_[i - 1].path.string(),
                                    volumes_[i].number),
                        volumes_[i].path);
    }
    Link();
}

// Runs once, on sorted volumes with unique numbers. The merged table comes first, since entries,
// unlinked slots and missing volumes are all worked out from it. Disagreements are collected as
// problems and do not stop the work.
void ArchiveSet::Link() {
    // The set's table: each link number as the first volume that has a file there names it.
    std::size_t longest = 0;
    for (const SetVolume& volume : volumes_)
        longest = std::max(longest, volume.links.size());
    links_.assign(longest, LinkRecord{});
    for (const SetVolume& volume : volumes_) {
        for (std::size_t i = 0; i < volume.links.size(); ++i) {
            // Lower volume numbers win: a later volume only fills links still empty. If volume 1
            // has no record at link 3 and volume 2 has one, link 3 takes that of volume 2.
            if (links_[i].IsEmpty())
                links_[i] = volume.links[i];
        }
    }
    // Tables that differ from the first volume's: the first link where they do.
    for (std::size_t v = 1; v < volumes_.size(); ++v) {
        const std::vector<LinkRecord>& first = volumes_.front().links;
        const std::vector<LinkRecord>& own = volumes_[v].links;
        for (std::size_t i = 0; i < std::max(first.size(), own.size()); ++i) {
            // A table that is too short reads as empty records, so tables that differ only in
            // empty records at the end count as equal.
            const LinkRecord a = i < first.size() ? first[i] : LinkRecord{};
            const LinkRecord b = i < own.size() ? own[i] : LinkRecord{};
            if (a == b)
                continue;
            AddProblem(
                SetProblem::Kind::TablesDiffer,
                fmt::format("its link table differs from that of {}: link {} names {} there, {} "
                            "here",
                            volumes_.front().path.string(), i + 1, RecordText(a), RecordText(b)),
                volumes_[v].path);
            // One problem for each volume is enough; the first differing link stands for the rest.
            break;
        }
    }

    std::map<int, const SetVolume*> by_number;
    for (SetVolume& volume : volumes_) {
        by_number.emplace(volume.number, &volume);
        volume.link_of_slot.assign(static_cast<std::size_t>(volume.archive.Count()), 0);
        for (std::size_t i = 0; i < volume.links.size(); ++i) {
            const LinkRecord& record = volume.links[i];
            // Only records of the volume's own table that name this very volume count here. The
            // range check also guards the index `slot - 1` below.
            if (record.volume != volume.number || record.slot < 1 ||
                record.slot > volume.archive.Count())
                continue;
            std::int32_t& link = volume.link_of_slot[record.slot - 1u];
            // Several links may name one slot; the lowest is kept. With links 4 and 9 both naming
            // slot 2, `link_of_slot[1]` is 4.
            if (link == 0)
                link = static_cast<std::int32_t>(i + 1);
        }
    }

    // Several DAT volumes each number their files from 1: named by link number instead, their
    // names tell them apart.
    if (layout_ == ArchiveLayout::Dat && volumes_.size() > 1) {
        for (SetVolume& volume : volumes_) {
            for (std::size_t k = 0; k < volume.link_of_slot.size(); ++k) {
                // Slots without a link keep the name made from their own number. `NumberMadeName`
                // counts entries from 1, the vector from 0.
                if (volume.link_of_slot[k] > 0)
                    volume.archive.NumberMadeName(static_cast<std::int32_t>(k + 1),
                                                  volume.link_of_slot[k]);
            }
        }
    }

    // A map keeps the volume numbers ascending, so `missing_volumes_` and the problems come out in
    // that order.
    std::map<int, std::vector<std::int32_t>> missing; // volume number -> its links
    // One flag for each slot of each volume, set when the merged table names it; the slots left
    // false become the unlinked entries.
    std::vector<std::vector<bool>> named(volumes_.size());
    for (std::size_t v = 0; v < volumes_.size(); ++v)
        named[v].assign(static_cast<std::size_t>(volumes_[v].archive.Count()), false);
    entries_.reserve(links_.size());
    for (std::size_t i = 0; i < links_.size(); ++i) {
        const LinkRecord& record = links_[i];
        if (record.IsEmpty())
            continue;
        // Added before the checks, so a link that leads nowhere is still listed, with `entry`
        // null. Going through `links_` in order leaves `entries_` sorted by link, which `FindLink`
        // needs.
        SetEntry& entry = entries_.emplace_back();
        entry.link = static_cast<std::int32_t>(i + 1);
        entry.volume = record.volume;
        entry.slot = record.slot;
        const auto found = by_number.find(record.volume);
        if (found == by_number.end()) {
            missing[record.volume].push_back(entry.link);
            continue;
        }
        const SetVolume& volume = *found->second;
        entry.source = &volume;
        const std::int32_t count = volume.archive.Count();
        // Here the volume was given but has no such slot: `source` is set while `entry` stays
        // null, unlike a missing volume, where both are null.
        if (record.slot < 1 || record.slot > count) {
            AddProblem(SetProblem::Kind::LinkPastTable,
                       fmt::format("link {} names pointer slot {}, but the pointer "
                                   "table holds {} entries; it is listed as missing",
                                   entry.link, record.slot, count),
                       volume.path);
            continue;
        }
        entry.entry = &volume.archive.Entries()[record.slot - 1u];
        named[static_cast<std::size_t>(&volume - volumes_.data())][record.slot - 1u] = true;
    }
    for (std::size_t v = 0; v < volumes_.size(); ++v) {
        const SetVolume& volume = volumes_[v];
        std::vector<std::int32_t> slots;
        for (std::size_t k = 0; k < named[v].size(); ++k) {
            if (named[v][k])
                continue;
            // `link` stays 0. An entry named only by its volume's own table, where a lower volume
            // has another record at that link, lands here too, although `link_of_slot` holds a
            // number for it.
            SetEntry& entry = unlinked_.emplace_back();
            entry.volume = volume.number;
            entry.slot = static_cast<std::int32_t>(k + 1);
            entry.source = &volume;
            entry.entry = &volume.archive.Entries()[k];
            slots.push_back(entry.slot);
        }
        if (!slots.empty())
            AddProblem(SetProblem::Kind::Unlinked,
                       fmt::format("no link number names entr{} {} of volume {}",
                                   slots.size() == 1 ? "y" : "ies", LinkList(slots), volume.number),
                       volume.path);
    }
    for (const auto& [number, links] : missing) {
        missing_volumes_.push_back(number);
        // The expected name is modelled on the first volume's. It is empty when that name has no
        // letter or the number is beyond 26, and the message then gives the number alone.
        const std::filesystem::path file = VolumeFileName(volumes_.front().path, number);
        const std::string which =
            file.empty() ? fmt::format("volume {}", number)
                         : fmt::format("volume {} ({})", number, file.filename().string());
        AddProblem(SetProblem::Kind::MissingVolume,
                   fmt::format("{} is missing: link{} {} {} listed as missing", which,
                               links.size() == 1 ? "" : "s", LinkList(links),
                               links.size() == 1 ? "is" : "are"),
                   volumes_.front().path);
    }
}

void ArchiveSet::AddProblem(SetProblem::Kind kind, const std::string& reason,
                            const std::filesystem::path& file) {
    problems_.push_back({kind, Error(reason, file)});
}

// Pointer distance from the start of `volumes_`, so the entry must come from this set and have its
// `source` set.
std::size_t ArchiveSet::VolumeIndex(const SetEntry& entry) const {
    return static_cast<std::size_t>(entry.source - volumes_.data());
}

TUnAld& ArchiveSet::ArchiveOf(const SetEntry& entry) {
    return volumes_[VolumeIndex(entry)].archive;
}

// Binary search for the first link not below `link`. With links 1, 2 and 5 present, a search for 3
// stops at 5, which does not match, and gives null.
const SetEntry* ArchiveSet::FindLink(std::int32_t link) const {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), link,
        [](const SetEntry& entry, std::int32_t value) { return entry.link < value; });
    return found != entries_.end() && found->link == link ? &*found : nullptr;
}

} // namespace tessaly
