#include "cli/ArchiveArguments.h"

#include "cli/CliSupport.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fmt/format.h>
#include <iostream>

namespace tessaly::cli {
namespace {

bool IsDecimal(std::string_view arg) {
    return !arg.empty() &&
           std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void SplitArchiveArguments(const std::vector<std::string>& positional,
                           std::vector<std::string>& archives, std::vector<std::string>& entries) {
    std::size_t i = 0;
    if (!positional.empty())
        archives.push_back(positional[i++]);
    while (i < positional.size() && AldKindOf(positional[i]))
        archives.push_back(positional[i++]);
    entries.assign(positional.begin() + static_cast<std::ptrdiff_t>(i), positional.end());
}

std::vector<std::vector<std::filesystem::path>>
ArchiveGroups(const std::vector<std::string>& archives, bool siblings) {
    std::vector<std::filesystem::path> paths;
    for (const std::string& archive : archives) {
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
    for (const std::filesystem::path& path : paths) {
        if (path == "-")
            throw CommandFailure(kExitUsage, "-",
                                 "not an archive: archives are not read from standard input; "
                                 "name the file (./- for a file called -)");
        if (!chosen && !AldKindOf(path))
            throw CommandFailure(kExitUsage, path.string(),
                                 "not an archive: the name must end in .ALD, or in .DAT with CG "
                                 "or DISK in it");
    }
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

void ReportSetProblems(const ArchiveSet& set) {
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
                names += file.empty() ? fmt::format("{}", number)
                                      : fmt::format("{} ({})", number, file.filename().string());
            }
            std::cerr << fmt::format("tessaly-cli: note: {}: its link table names volume{} {} "
                                     "too; --set lists it with the volumes beside it as one set\n",
                                     volume.path.string(),
                                     set.MissingVolumes().size() == 1 ? "" : "s", names);
        }
    }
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
    std::vector<const SetEntry*> selected;
    if (args.empty()) {
        selected.reserve(entries.size());
        for (const SetEntry& entry : entries)
            selected.push_back(&entry);
        return selected;
    }
    auto add = [&](const SetEntry& entry) {
        if (std::find(selected.begin(), selected.end(), &entry) == selected.end())
            selected.push_back(&entry);
    };
    // Listed names, made once and only when some argument is a name; a missing or unreadable
    // entry has none.
    std::vector<std::string> names;
    std::vector<const ArchiveEntry*> pointers;
    auto make_names = [&] {
        if (!pointers.empty() || entries.empty())
            return;
        names.reserve(entries.size());
        pointers.reserve(entries.size());
        for (const SetEntry& entry : entries) {
            const bool readable = entry.entry && !entry.entry->error;
            pointers.push_back(readable ? entry.entry : nullptr);
            names.push_back(readable ? ListedName(*entry.entry) : std::string());
        }
    };
    for (const std::string& arg : args) {
        if (IsDecimal(arg)) {
            std::int32_t link = 0;
            const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), link);
            const SetEntry* entry =
                ec == std::errc() && end == arg.data() + arg.size() ? set.FindLink(link) : nullptr;
            if (entry) {
                add(*entry);
                continue;
            }
        }
        make_names();
        bool wildcards = false;
        const std::vector<std::size_t> matches = MatchEntryNames(pointers, names, arg, wildcards);
        for (const std::size_t i : matches)
            add(entries[i]);
        if (matches.empty())
            throw CommandFailure(kExitUsage,
                                 fmt::format("{}: no entry {} {} (the set has {} link numbers)",
                                             GroupName(set),
                                             IsDecimal(arg) ? "with link number"
                                             : wildcards    ? "matches"
                                                            : "named",
                                             arg, entries.size()));
    }
    return selected;
}

std::string FileTimeText(std::uint64_t filetime) {
    constexpr std::int64_t kEpochOffset = 11644473600;
    const std::int64_t seconds = static_cast<std::int64_t>(filetime / 10'000'000) - kEpochOffset;
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (gmtime_r(&t, &utc) == nullptr)
        return "-";
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

} // namespace tessaly::cli
