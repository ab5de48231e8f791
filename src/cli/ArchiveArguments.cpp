/*
 * Turns the arguments of commands that take several archives into opened sets and selected
 * entries. The arguments are split, the archive paths grouped, each group opened as one
 * ArchiveSet, and entries then picked from that set. Bad arguments and archives that cannot be
 * opened end in a CommandFailure with the usage code, while problems inside an opened set are only
 * reported. The selected entries are pointers into the set, which must outlive them.
 */
#include "cli/ArchiveArguments.h"

#include "cli/CliSupport.h"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>
#include <iostream>
#include <limits>
#include <optional>

namespace tessaly::cli {
// `archives` is appended to, while `entries` is replaced.
void SplitArchiveArguments(const std::vector<std::string>& positional,
                           std::vector<std::string>& archives, std::vector<std::string>& entries) {
    std::size_t i = 0;
    if (!positional.empty())
        archives.push_back(positional[i++]);
    // The first name that is no archive ends the run for good: in "a.ald b.ald 12 c.ald", c.ald is
    // an ENTRY argument.
    while (i < positional.size() && AldKindOf(positional[i]))
        archives.push_back(positional[i++]);
    entries.assign(positional.begin() + static_cast<std::ptrdiff_t>(i), positional.end());
}

std::vector<std::vector<std::filesystem::path>>
ArchiveGroups(const std::vector<std::string>& archives, bool siblings) {
    std::vector<std::filesystem::path> paths;
    for (const std::string& archive : archives) {
        // A name that tells no kind gives nothing to look for siblings by, so it is kept as given.
        if (!siblings || !AldKindOf(archive)) {
            paths.emplace_back(archive);
            continue;
        }
        try {
            for (std::filesystem::path& sibling : FindSiblingVolumes(archive))
                paths.push_back(std::move(sibling));
        } catch (const Error& e) {
            throw CommandFailure(kExitUsage, e);
        }
    }
    return GroupVolumes(paths);
}

ArchiveSet OpenArchiveSet(const std::vector<std::filesystem::path>& paths,
                          const std::string& kind) {
    const std::optional<TAldKind> chosen = ChosenKind(kind);
    // Every path is checked before the set is opened; the flag tells whether --kind chose the
    // layout.
    for (const std::filesystem::path& path : paths)
        RefuseNoArchive(path, chosen.has_value());
    try {
        return ArchiveSet(paths, chosen);
    } catch (const Error& e) {
        throw CommandFailure(kExitUsage, e);
    }
}

std::string GroupName(const ArchiveSet& set) {
    std::string name;
    for (const SetVolume& volume : set.Volumes()) {
        if (!name.empty())
            name += " + ";
        name += volume.path.string();
    }
    return name;
}

void ReportSetProblems(const ArchiveSet& set, bool looked_beside) {
    const bool lone = set.Volumes().size() == 1;
    bool names_itself = true;
    if (lone) {
        const SetVolume& volume = set.Volumes().front();
        // A table of zeros says nothing of the volume: nothing to judge.
        if (volume.links.empty())
            return;
        // A table that names none of this volume's own entries tells nothing of the set it
        // would belong to (a renamed or damaged volume): no note, and no entries unlinked.
        names_itself = std::any_of(volume.links.begin(), volume.links.end(),
                                   [&](const LinkRecord& r) { return r.volume == volume.number; });
        if (names_itself && !set.MissingVolumes().empty()) {
            std::string names;
            for (const int number : set.MissingVolumes()) {
                const std::filesystem::path file = VolumeFileName(volume.path, number);
                names += names.empty() ? "" : ", ";
                // A volume number for which no file name can be formed is printed bare.
                names += file.empty() ? fmt::format("{}", number)
                                      : fmt::format("{} ({})", number, file.filename().string());
            }
            const bool one = set.MissingVolumes().size() == 1;
            // After --set, the volumes named are not there to be found.
            const std::string advice =
                looked_beside
                    ? fmt::format("--set found {} beside it", one ? "it not" : "none of them")
                    : "--set lists it with the volumes beside it as one set";
            std::cerr << fmt::format("tessaly-cli: note: {}: its link table names volume{} {} "
                                     "too; {}\n",
                                     volume.path.string(), one ? "" : "s", names, advice);
        }
    }
    // With several volumes neither skip below applies: `lone` is false and `names_itself` has kept
    // its initial true.
    for (const SetProblem& problem : set.Problems()) {
        // A volume given alone lists by its pointer table: the other volumes' links are not its
        // to be missing.
        if (lone && problem.kind == SetProblem::Kind::MissingVolume)
            continue;
        if (!names_itself && problem.kind == SetProblem::Kind::Unlinked)
            continue;
        PrintWarning(problem.error.what());
    }
}

std::vector<const SetEntry*> SelectSetEntries(const ArchiveSet& set,
                                              const std::vector<std::string>& args) {
    const std::vector<SetEntry>& entries = set.Entries();
    EntrySelection selection;
    selection.count = entries.size();
    // FindLink takes 32 bits, so a larger number must be refused before the cast: 4294967297 would
    // otherwise become link 1.
    selection.by_number = [&](std::int64_t number) -> std::optional<std::size_t> {
        if (number < std::numeric_limits<std::int32_t>::min() ||
            number > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        const SetEntry* entry = set.FindLink(static_cast<std::int32_t>(number));
        if (!entry)
            return std::nullopt;
        // FindLink points into `entries`, so the distance from its start is the index.
        return static_cast<std::size_t>(entry - entries.data());
    };
    // A missing or unreadable entry has no name to match.
    selection.named_entry = [&](std::size_t i) -> const ArchiveEntry* {
        const SetEntry& entry = entries[i];
        return entry.entry && !entry.entry->error ? entry.entry : nullptr;
    };
    selection.number_words = "with link number";
    // The failure is returned, not thrown here, and names the group, since several may be worked
    // on in one run.
    selection.nothing_selected = [&](std::string_view how, const std::string& arg) {
        return CommandFailure(kExitUsage,
                              fmt::format("{}: no entry {} {} (the set has {} link numbers)",
                                          GroupName(set), how, arg, entries.size()));
    };
    std::vector<const SetEntry*> selected;
    for (const std::size_t i : SelectIndexes(selection, args))
        selected.push_back(&entries[i]);
    return selected;
}

std::string FileTimeText(std::uint64_t filetime) {
    constexpr std::int64_t kEpochOffset = 11644473600;
    // A FILETIME counts units of 100 ns from 1601, so the division gives whole seconds and the
    // offset moves the start to 1970: 116444736000000000 becomes 0, which is 1970-01-01T00:00:00Z.
    // Earlier times come out negative, and 0 gives 1601-01-01T00:00:00Z. Dividing before the cast
    // keeps every input within the signed range.
    const std::int64_t seconds = static_cast<std::int64_t>(filetime / 10'000'000) - kEpochOffset;
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (gmtime_r(&t, &utc) == nullptr)
        return "-";
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

} // namespace tessaly::cli
