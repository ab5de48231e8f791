// tessaly-cli extract ARCHIVE... [ENTRY...] [--set] [-o DIR] [--raw] [--overwrite] [--text-encoding
// ...] [--manifest FILE]
#include "archive/ArchiveSet.h"
#include "archive/ExtractManifest.h"
#include "archive/ExtractPool.h"
#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "cli/ArchiveArguments.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ProgressLine.h"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <set>

namespace tessaly::cli {
namespace {

// The command line of `extract`.
struct ExtractArguments {
    std::string archive;
    std::vector<std::string> entries;
    std::string output = ".";
    bool raw = false;
    bool overwrite = false;
    std::string text_encoding = "sjis";
    PluginChoice plugins;
    std::string image_format = "bmp";
    int png_level = kDefaultPngLevel;
    int jobs = 0; // 0: the machine's cores
    bool quiet = false;
    bool set = false;
    std::string manifest; // --manifest
    std::string kind;     // --kind
};

struct Tally {
    int written = 0; // whole
    int damaged = 0; // written all the same
    int skipped = 0;
    int failed = 0;
};

// `earlier` names the entry that wrote the file first, for `WrittenEarlier`.
void Report(const TUnAld& archive, const ArchiveEntry& entry, const ExtractResult& result,
            const std::string& earlier, const std::string& folder, Tally& tally) {
    switch (result.outcome) {
    case ExtractOutcome::Written:
        if (result.damage != EntryDamage::None) {
            PrintWarning(Error(fmt::format("damaged: {}", DamageReason(result.damage)),
                               archive.FileName(), entry.Label())
                             .what());
            ++tally.damaged;
            return;
        }
        ++tally.written;
        return;
    case ExtractOutcome::Skipped:
    case ExtractOutcome::Cancelled:
        PrintWarning(Error("exists; skipped (--overwrite replaces it)", result.path).what());
        ++tally.skipped;
        return;
    case ExtractOutcome::WrittenEarlier:
        PrintWarning(Error(fmt::format("{} was written for {} in this run; skipped",
                                       result.path.string(), earlier),
                           archive.FileName(), entry.Label())
                         .what());
        ++tally.skipped;
        return;
    case ExtractOutcome::IsTheArchive:
        PrintError(Error(fmt::format("{} is the archive being read; it is never replaced (-o "
                                     "chooses another folder)",
                                     result.path.string()),
                         archive.FileName(), entry.Label())
                       .what());
        break;
    case ExtractOutcome::Refused:
        PrintError(Error(RefusedNameReason(folder), archive.FileName(), entry.Label()).what());
        break;
    case ExtractOutcome::NotDecodable:
        PrintError(Error(fmt::format("{}; --raw extracts it unchanged", kNotDecodableReason),
                         archive.FileName(), entry.Label())
                       .what());
        break;
    case ExtractOutcome::NoFolder:
        PrintError(Error(MissingFolderReason(folder), folder).what());
        break;
    case ExtractOutcome::NoEntry:
        PrintError(Error("no such entry", archive.FileName()).what());
        break;
    }
    ++tally.failed;
}

// One entry to extract: the volume of its set and the entry there; no entry for a link number
// whose volume is missing.
struct Selected {
    std::size_t volume = 0;
    const ArchiveEntry* entry = nullptr;
};

// A group of the command line opened, with the entries the ENTRY arguments select.
struct Group {
    ArchiveSet set;
    std::vector<Selected> selected;
    std::string name; // in the summary line
};

Group OpenGroup(const std::vector<std::filesystem::path>& paths,
                const std::vector<std::string>& entries, const std::string& kind,
                bool looked_beside) {
    Group group{OpenArchiveSet(paths, kind), {}, {}};
    ReportSetProblems(group.set, looked_beside);
    if (group.set.Volumes().size() == 1) {
        // A volume on its own: numbered by pointer slot, named as today.
        const TUnAld& archive = group.set.Volumes().front().archive;
        group.name = archive.FileName().string();
        for (const ArchiveEntry* entry : SelectEntries(archive, entries))
            group.selected.push_back({0, entry});
        return group;
    }
    group.name = GroupName(group.set);
    for (const SetEntry* entry : SelectSetEntries(group.set, entries))
        group.selected.push_back({entry->source ? group.set.VolumeIndex(*entry) : 0, entry->entry});
    return group;
}

// The conversions the command line chose.
ExtractOptions ChosenConversions(const ExtractArguments& options) {
    ExtractOptions extract = ConvertingOptions(options.plugins);
    if (options.raw) {
        extract.pms_to_bmp = false;
        extract.vsp_to_bmp = false;
        extract.qnt_to_bmp = false;
        extract.sco_to_txt = false;
    }
    extract.text_encoding =
        options.text_encoding == "utf-8" ? TextEncoding::Utf8Lf : TextEncoding::Cp932Crlf;
    extract.image_format =
        options.image_format == "png" ? ImageFileFormat::Png : ImageFileFormat::Bmp;
    extract.png_level = options.png_level;
    return extract;
}

// Whether the options convert entries of this type.
// Reports one entry's result through `report`, or the error the pool gave for it. Whatever
// goes wrong with one entry is that entry's failure, printed and counted; the run goes on.
template <typename ReportResult>
void ReportEntry(const TUnAld& archive, const ArchiveEntry& entry, const std::exception_ptr& error,
                 Tally& tally, ReportResult report) {
    try {
        if (error)
            std::rethrow_exception(error);
        report();
    } catch (const Error& e) {
        PrintError(e.what());
        ++tally.failed;
    } catch (const std::exception& e) {
        PrintError(Error(ExceptionReason(e), archive.FileName(), entry.Label()).what());
        ++tally.failed;
    }
}

bool Converts(const ExtractOptions& extract, EntryType type) {
    return (type == EntryType::Pms && extract.pms_to_bmp) ||
           (type == EntryType::Vsp && extract.vsp_to_bmp) ||
           (type == EntryType::Qnt && extract.qnt_to_bmp) ||
           (type == EntryType::Sco && extract.sco_to_txt);
}

// How many entries are extracted at once: as -j says, else one per core where something is
// converted, two otherwise. Copies gain from a second thread and lose from more (they wait on
// the folder), while conversions gain from every core.
int JobCount(const ExtractArguments& options, bool converts) {
    constexpr int kCopyJobs = 2;
    return options.jobs > 0 ? options.jobs
           : converts       ? ExtractPool::DefaultWorkers()
                            : std::min(kCopyJobs, ExtractPool::DefaultWorkers());
}

// The set the archive belongs to: the archive alone, or, when its link table names other
// volumes, every sibling volume beside it. A volume still missing, or an entry that no link
// number names, could not be placed again by `pack`, and is refused before anything is written.
ArchiveSet ManifestSet(const std::filesystem::path& archive) {
    const auto open = [](std::span<const std::filesystem::path> paths) {
        try {
            return ArchiveSet(paths);
        } catch (const Error& e) {
            throw CommandFailure(kExitUsage, e);
        }
    };
    const std::filesystem::path alone[] = {archive};
    ArchiveSet set = open(alone);
    if (!set.MissingVolumes().empty()) {
        std::vector<std::filesystem::path> siblings;
        try {
            siblings = FindSiblingVolumes(archive);
        } catch (const Error& e) {
            throw CommandFailure(kExitFailed, e);
        }
        set = open(siblings);
    }
    if (!set.MissingVolumes().empty()) {
        std::string numbers;
        for (int volume : set.MissingVolumes())
            numbers += fmt::format("{}{}", numbers.empty() ? "" : ", ", volume);
        throw CommandFailure(
            kExitFailed,
            Error(fmt::format("its link table names volume{} {}, not found beside it; the "
                              "manifest needs every volume of the set",
                              set.MissingVolumes().size() == 1 ? "" : "s", numbers),
                  archive));
    }
    if (!set.Unlinked().empty()) {
        const SetEntry& first = set.Unlinked().front();
        throw CommandFailure(kExitFailed,
                             Error("no link number names it, so the manifest cannot place it "
                                   "(extract without --manifest)",
                                   first.source->path, first.entry->Label()));
    }
    for (const SetEntry& entry : set.Entries())
        if (entry.IsMissing())
            throw CommandFailure(
                kExitFailed,
                Error(fmt::format("link {} names pointer slot {} of volume {}, which holds no "
                                  "such entry; the manifest cannot place it",
                                  entry.link, entry.slot, entry.volume),
                      entry.source != nullptr ? entry.source->path : archive));
    return set;
}

// extract --manifest: every entry of the set, in link order, and the manifest beside them.
int RunExtractManifest(const ExtractArguments& options) {
    if (!options.entries.empty())
        throw CommandFailure(kExitUsage, "--manifest takes no ENTRY: the manifest covers every "
                                         "entry of the set");
    // The usage errors of a name that is no archive; those of a file that does not open come
    // with the set.
    RefuseNoArchive(options.archive, false);
    const ArchiveSet set = ManifestSet(options.archive);
    const std::filesystem::path folder = CreateOutputFolder(options.output);
    const std::filesystem::path manifest_path(options.manifest);
    const std::filesystem::path manifest_folder =
        manifest_path.has_parent_path() ? manifest_path.parent_path() : ".";
    ExtractOptions extract = ChosenConversions(options);
    extract.record = true;

    ExtractManifest manifest;
    manifest.kind = *set.Volumes().front().archive.Kind();
    // The set numbers the made names of several DAT volumes by link number; the manifest names
    // them by pointer slot, so those volumes are read through archives of their own.
    const bool own_archives = set.Layout() == ArchiveLayout::Dat && set.Volumes().size() > 1;
    std::vector<std::unique_ptr<TUnAld>> reopened;
    std::vector<const TUnAld*> archives;
    std::vector<ExtractRun> runs(set.Volumes().size());
    // Where the files of each volume go, as the manifest records it.
    std::vector<std::filesystem::path> folders_in_manifest;
    // The volumes of a set of several each get a folder named after the volume file (FOOA,
    // BCG): DAT volumes name their entries by pointer slot alike.
    std::vector<std::filesystem::path> folders;
    for (const SetVolume& volume : set.Volumes()) {
        folders.push_back(set.Volumes().size() > 1
                              ? CreateOutputFolder((folder / volume.path.stem()).string())
                              : folder);
        folders_in_manifest.push_back(PathForManifest(folders.back(), manifest_folder));
        manifest.volumes.push_back({volume.number, PathForManifest(volume.path, manifest_folder)});
        if (own_archives) {
            reopened.push_back(std::make_unique<TUnAld>(volume.path, EntryLimit::None));
            archives.push_back(reopened.back().get());
        } else {
            archives.push_back(&volume.archive);
        }
    }
    // The entries in link order, each into its volume's folder and run.
    std::vector<ExtractPool::Job> jobs;
    std::vector<const SetEntry*> links;
    jobs.reserve(set.Entries().size());
    links.reserve(set.Entries().size());
    bool converts = false;
    for (const SetEntry& link : set.Entries()) {
        const std::size_t v = static_cast<std::size_t>(link.source - set.Volumes().data());
        jobs.push_back({archives[v], link.entry->number, &folders[v], &runs[v]});
        links.push_back(&link);
        converts = converts || Converts(extract, link.entry->type);
    }
    const int workers = JobCount(options, converts);
    ExtractPool pool(std::move(jobs), extract, workers > 1 ? workers : 0);
    pool.OnConfirmOverwrite = [&](std::int32_t, const std::filesystem::path&) {
        return options.overwrite ? OverwriteAnswer::Yes : OverwriteAnswer::No;
    };
    // A file written for one volume is never replaced for another: the manifest would no
    // longer describe it. (Within one volume, the volume's run keeps it.)
    const bool several = set.Volumes().size() > 1;
    std::set<std::filesystem::path> written;
    Tally tally;
    std::size_t done = 0;
    pool.OnResult = [&](std::int32_t, const ExtractResult& result, std::exception_ptr error) {
        const SetEntry& link = *links[done++];
        const std::size_t v = static_cast<std::size_t>(link.source - set.Volumes().data());
        const TUnAld& archive = *archives[v];
        const ArchiveEntry& entry = *link.entry;
        ReportEntry(archive, entry, error, tally, [&] {
            if (several && result.outcome == ExtractOutcome::Written &&
                !written.insert(result.path.lexically_normal()).second) {
                PrintError(Error(fmt::format("{} was written for another volume in this run; "
                                             "replaced",
                                             result.path.string()),
                                 archive.FileName(), entry.Label())
                               .what());
                ++tally.failed;
                return;
            }
            const std::string earlier =
                result.outcome == ExtractOutcome::WrittenEarlier
                    ? archive.Entries()[static_cast<std::size_t>(result.earlier_entry - 1)].Label()
                    : std::string();
            Report(archive, entry, result, earlier, options.output, tally);
            if (result.outcome == ExtractOutcome::Written)
                manifest.entries.push_back(RecordExtracted(archive, entry, result, link.volume,
                                                           link.link, folders_in_manifest[v]));
        });
    };
    pool.Run();
    const std::size_t count = set.Entries().size();
    const std::string damaged =
        tally.damaged > 0 ? fmt::format("{} damaged, ", tally.damaged) : std::string();
    std::cerr << fmt::format("{}: {} {}: {} written, {}{} skipped, {} failed, into {}\n",
                             options.archive, count, count == 1 ? "entry" : "entries",
                             tally.written, damaged, tally.skipped, tally.failed, options.output);
    // A manifest that missed an entry would pack a set without it: none is written then.
    if (tally.failed > 0 || tally.skipped > 0) {
        PrintError(Error(fmt::format("not written: {} of {} entries were not extracted",
                                     tally.failed + tally.skipped, count),
                         manifest_path)
                       .what());
        return kExitFailed;
    }
    const std::string json = ManifestJson(manifest);
    try {
        WriteFileAtomically(
            manifest_path,
            std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    } catch (const Error& e) {
        throw CommandFailure(kExitFailed, e.WithFile(manifest_path));
    }
    return tally.damaged > 0 ? kExitFailed : kExitOk;
}

// The entry that wrote a file first in this run, for the warning of a later one: with its
// volume's name when that is another volume of the set.
std::string EarlierEntry(const ArchiveSet& set, std::size_t volume, const ExtractResult& result,
                         ExtractRun& run) {
    std::size_t by = volume;
    if (const std::optional<FileIdentity> there = IdentityOf(result.path)) {
        if (const std::optional<ExtractRun::Writer> writer = run.FindWriter(*there))
            by = static_cast<std::size_t>(writer->archive);
    }
    const TUnAld& first = set.Volumes()[by].archive;
    std::string label = first.Entries()[static_cast<std::size_t>(result.earlier_entry - 1)].Label();
    if (by != volume)
        label += fmt::format(" of {}", first.FileName().string());
    return label;
}

// Extracts a group's entries; a set's volume by volume, each volume's entries in the order
// selected, the files and messages of the whole group in one run.
int ExtractGroup(Group& group, const std::filesystem::path& folder, const ExtractArguments& options,
                 const ExtractOptions& extract) {
    // The pictures for the program's own plug-ins are decoded in-process.
    const std::vector<InProcessPlugIn> own = OwnPlugInsInProcess(options.plugins);
    for (std::size_t v = 0; v < group.set.Volumes().size(); ++v)
        group.set.ArchiveAt(v).InProcessPlugIns = own;
    const ArchiveSet& set = group.set;
    const bool converts =
        std::any_of(group.selected.begin(), group.selected.end(),
                    [&](const Selected& s) { return s.entry && Converts(extract, s.entry->type); });
    const int jobs = JobCount(options, converts);
    Tally tally;
    ExtractRun run;
    ProgressLine progress(group.selected.size(), !options.quiet);
    std::size_t finished = 0;
    for (std::size_t v = 0; v < set.Volumes().size(); ++v) {
        const TUnAld& archive = set.Volumes()[v].archive;
        std::vector<const ArchiveEntry*> selected;
        std::vector<std::int32_t> numbers;
        for (const Selected& s : group.selected) {
            if (s.entry && s.volume == v) {
                selected.push_back(s.entry);
                numbers.push_back(s.entry->number);
            }
        }
        if (numbers.empty())
            continue;
        run.SetArchive(static_cast<std::int32_t>(v));
        std::size_t done = 0;
        // One job is done on this thread alone; more are workers beside it.
        ExtractPool pool(archive, std::move(numbers), folder, extract, run, jobs > 1 ? jobs : 0);
        pool.OnConfirmOverwrite = [&](std::int32_t, const std::filesystem::path&) {
            return options.overwrite ? OverwriteAnswer::Yes : OverwriteAnswer::No;
        };
        pool.OnResult = [&](std::int32_t, const ExtractResult& result, std::exception_ptr error) {
            const ArchiveEntry& entry = *selected[done++];
            ++finished;
            progress.Clear();
            ReportEntry(archive, entry, error, tally, [&] {
                const std::string earlier = result.outcome == ExtractOutcome::WrittenEarlier
                                                ? EarlierEntry(set, v, result, run)
                                                : std::string();
                Report(archive, entry, result, earlier, options.output, tally);
            });
            progress.Update(finished);
        };
        pool.Run();
    }
    progress.Clear();
    // The links of a missing volume: warned about when the set was opened.
    for (const Selected& s : group.selected)
        tally.failed += s.entry ? 0 : 1;
    // The damaged count is named only when there is one.
    const std::size_t count = group.selected.size();
    const std::string damaged =
        tally.damaged > 0 ? fmt::format("{} damaged, ", tally.damaged) : std::string();
    std::cerr << fmt::format("{}: {} {}: {} written, {}{} skipped, {} failed, into {}\n",
                             group.name, count, count == 1 ? "entry" : "entries", tally.written,
                             damaged, tally.skipped, tally.failed, options.output);
    return tally.failed > 0 || tally.damaged > 0 ? kExitFailed : kExitOk;
}

int RunExtract(const ExtractArguments& options) {
    if (!options.manifest.empty()) {
        // A second archive would otherwise be refused as an ENTRY.
        if (!options.entries.empty() && AldKindOf(options.entries.front()))
            throw CommandFailure(kExitUsage,
                                 "--manifest takes one ARCHIVE: the other volumes of its set "
                                 "are found beside it");
        // `pack --manifest` finds the original volumes again by their names.
        if (!options.kind.empty())
            throw CommandFailure(kExitUsage,
                                 "--kind does not apply to --manifest: the volumes must be "
                                 "named as their kind (…A.ALD, ACG.DAT)");
        return RunExtractManifest(options);
    }
    std::vector<std::string> positional = {options.archive};
    positional.insert(positional.end(), options.entries.begin(), options.entries.end());
    std::vector<std::string> archives;
    std::vector<std::string> entries;
    SplitArchiveArguments(positional, archives, entries);

    // Every archive is opened and every ENTRY argument matched before anything is written.
    std::vector<Group> groups;
    for (const std::vector<std::filesystem::path>& paths : ArchiveGroups(archives, options.set))
        groups.push_back(OpenGroup(paths, entries, options.kind, options.set));

    const std::filesystem::path folder = CreateOutputFolder(options.output);
    const ExtractOptions extract = ChosenConversions(options);
    int code = kExitOk;
    for (Group& group : groups)
        code = std::max(code, ExtractGroup(group, folder, options, extract));
    return code;
}

} // namespace

void AddExtractCommand(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<ExtractArguments>();
    CLI::App* command = app.add_subcommand(
        "extract", "Write entries into a folder: PMS, VSP and QNT pictures as BMP (VSP, QNT and "
                   "16-bit PMS through the plug-ins ifvsp.spi, ifqnt.spi and ifpms.spi), SCO "
                   "scenario files as text, everything else unchanged.");
    command
        ->add_option("ARCHIVE", options->archive,
                     "The .ALD or .DAT archive; more archives may follow it. The volumes of one "
                     "set given together are extracted as one, their entries numbered by link "
                     "number")
        ->required();
    command->add_option("ENTRY", options->entries,
                        "Entry numbers (from 1; link numbers in a set), names or shell-style "
                        "patterns such as '*.VSP', case ignored; none means every entry");
    command->add_flag("--set", options->set,
                      "Add every volume of the same set found beside an archive given");
    AddKindOption(*command, options->kind);
    command->add_option("-o,--output", options->output,
                        "The output folder, created if missing (default: the current folder)");
    command->add_flag("--raw", options->raw, "Write every entry unchanged");
    command->add_flag("--overwrite", options->overwrite, "Replace existing files");
    command
        ->add_option("--text-encoding", options->text_encoding,
                     "Scenario text as sjis (code page 932, CR LF; the default) or utf-8 (LF)")
        ->check(CLI::IsMember({"sjis", "utf-8"}));
    command->add_option("--plugin-dir", options->plugins.plugin_dir,
                        "Where to look for ifvsp.spi, ifpms.spi and ifqnt.spi when they are not "
                        "beside the program");
    command->add_flag("--no-plugins", options->plugins.no_plugins,
                      "Use no plug-ins: VSP and QNT pictures are written unchanged, 16-bit PMS "
                      "fail");
    command
        ->add_option("--image-format", options->image_format,
                     "Converted pictures as bmp (the default; names end in .BMP) or png (.PNG)")
        ->check(CLI::IsMember({"bmp", "png"}));
    command
        ->add_option("--png-level", options->png_level,
                     "PNG compression from 1 (fastest) to 9 (smallest files); the default is 3")
        ->check(CLI::Range(1, 9));
    command
        ->add_option("-j,--jobs", options->jobs,
                     "How many entries are extracted at once (default: one per processor core, "
                     "two when nothing is converted); "
                     "the files and messages are the same whatever the number")
        ->check(CLI::Range(1, 1024));
    command->add_flag("-q,--quiet", options->quiet,
                      "Show no progress line (it is shown only on a terminal, for runs that "
                      "take more than a second)");
    command->add_option("--manifest", options->manifest,
                        "Also write a manifest (JSON) of every entry of the set: its place in "
                        "the set, its header fields and the files written, for `pack "
                        "--manifest`");
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunExtract(*options); }); });
}

} // namespace tessaly::cli
