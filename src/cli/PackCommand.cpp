// tessaly-cli pack OUTPUT.ALD|OUTPUT.DAT FILE... [--volume N]
// tessaly-cli pack --manifest FILE -o DIR
#include "archive/ArchiveReader.h"
#include "archive/ArchiveSet.h"
#include "archive/ArchiveWriter.h"
#include "archive/ExtractManifest.h"
#include "archive/ManifestPack.h"
#include "base/Error.h"
#include "base/ReadOnlyFile.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::cli {
namespace {

// Serves both forms of the command: output, files and volume for a plain pack, manifest and folder
// for a rebuild. RunPackCommand refuses a mix of the two.
struct PackOptions {
    std::string output;
    std::vector<std::string> files;
    std::optional<int> volume; // none: the volume letter of the output's name
    std::string manifest;      // --manifest
    std::string folder;        // -o with --manifest
    // These two point at options that belong to the parser. Their count tells whether the user
    // gave the option, whatever value it holds.
    CLI::Option* volume_option = nullptr;
    CLI::Option* folder_option = nullptr;
};

// A manifest is at most this large; 2,999 entries take well under a megabyte.
constexpr std::int64_t kMaxManifestSize = std::int64_t{256} << 20;

// Declared ahead because RunPackCommand calls it and stands before its definition.
int RunPack(const PackOptions& options);

int RunPackManifest(const PackOptions& options) {
    const std::filesystem::path manifest_path(options.manifest);
    std::vector<std::uint8_t> bytes;
    try {
        // A manifest that cannot be read is a usage error, as the argument is at fault; one that
        // is read but does not parse ends with the failure code below.
        bytes = ReadWholeFile(manifest_path, kMaxManifestSize);
    } catch (const Error& e) {
        throw CommandFailure(kExitUsage, e.WithFile(manifest_path));
    }
    ExtractManifest manifest;
    try {
        // The view refers to `bytes` without copying, so the buffer must stay unchanged while the
        // manifest is parsed.
        manifest = ParseManifest(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            manifest_path);
    } catch (const Error& e) {
        throw CommandFailure(kExitFailed, e);
    }
    // Created after the parse, so a broken manifest leaves no new folder behind.
    const std::filesystem::path folder = CreateOutputFolder(options.folder);
    std::size_t refused = 0;
    PackSummary summary;
    try {
        // There are two ways to fail: a refused entry comes through the callback, which prints and
        // counts it, so one run can report several; an `Error` thrown out of the call ends the run
        // at once.
        summary = PackManifest(manifest, manifest_path, folder, [&](const Error& e) {
            PrintError(e.what());
            ++refused;
        });
    } catch (const Error& e) {
        throw CommandFailure(kExitFailed, e);
    }
    // With refusals the summary is not used, and the count is set against all entries of the
    // manifest, as in "2 of 40 entries refused".
    if (refused > 0) {
        std::cerr << fmt::format("{}: {} of {} entries refused; nothing written\n",
                                 options.manifest, refused, manifest.entries.size());
        return kExitFailed;
    }
    for (const std::filesystem::path& volume : summary.volumes)
        std::cerr << fmt::format("{}: written\n", volume.string());
    // Like the other messages here this goes to standard error. Noun forms follow the counts: 1
    // gives "entry" and "picture", 0 or 2 the plural.
    std::cerr << fmt::format("{}: {} {} packed: {} as extracted, {} with their original "
                             "bytes, {} {} encoded back\n",
                             options.manifest, summary.entries,
                             summary.entries == 1 ? "entry" : "entries", summary.as_files,
                             summary.original, summary.re_encoded,
                             summary.re_encoded == 1 ? "picture" : "pictures");
    return kExitOk;
}

// Sorts out the two forms before any work starts. Each wrong combination is thrown as a usage
// failure with its own message.
int RunPackCommand(const PackOptions& options) {
    // An empty --manifest value counts as not given, the same test the parser callback makes.
    if (!options.manifest.empty()) {
        if (!options.output.empty() || !options.files.empty())
            throw CommandFailure(kExitUsage, "--manifest takes no OUTPUT or FILE: the manifest "
                                             "names the volumes and their files, -o the folder "
                                             "they are written to");
        if (options.volume_option->count() > 0)
            throw CommandFailure(kExitUsage,
                                 "--volume does not apply to --manifest: the manifest gives "
                                 "every volume's number");
        if (options.folder_option->count() == 0)
            throw CommandFailure(kExitUsage, "--manifest needs -o DIR, the folder the volumes "
                                             "are written to");
        return RunPackManifest(options);
    }
    // Without this, a plain pack would ignore the folder and write to OUTPUT without a word.
    if (options.folder_option->count() > 0)
        throw CommandFailure(kExitUsage, "-o applies to --manifest only");
    return RunPack(options);
}

// What CheckSource learns of one file, kept until RunPack hands it to the writer.
struct Source {
    std::filesystem::path path;
    // Stays empty for a DAT archive, while the time below is set for both layouts.
    std::string name; // code-page-932 bytes (ALD only)
    std::uint64_t filetime = 0;
};

// A file to pack: it must open for reading and be a regular file (usage code otherwise); an ALD
// entry takes its name, which must have a code-page-932 form, and its modification time.
Source CheckSource(const std::string& file, ArchiveLayout layout) {
    Source source;
    source.path = file;
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; it is refused below.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // errno is read at once, before another call can change it.
    if (fd < 0)
        throw CommandFailure(kExitUsage, file,
                             fmt::format("cannot open: {}", std::strerror(errno)));
    struct stat st {};
    const int stat_rc = ::fstat(fd, &st);
    // Saved before the close, which may set errno itself and so hide why fstat failed.
    const int stat_error = errno;
    ::close(fd);
    if (stat_rc != 0)
        throw CommandFailure(kExitUsage, file,
                             fmt::format("cannot open: {}", std::strerror(stat_error)));
    // A directory can be opened for reading as well, so a successful open is not enough. Pipes and
    // devices are turned away here too.
    if (!S_ISREG(st.st_mode))
        throw CommandFailure(kExitUsage, file, "cannot pack: not a regular file");
    // Taken from the same fstat as the type test, so both describe the file that was opened.
    // Seconds and nanoseconds are passed on, so the fraction of a second is not dropped here.
    source.filetime =
        FileTimeFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    if (layout == ArchiveLayout::Ald) {
        try {
            // Only the last part of the path becomes the name: art/CG001.VSP is entered as
            // CG001.VSP, and files of the same name from two folders ask for the same entry name.
            source.name = AldEntryName(source.path.filename().string());
        } catch (const Error& e) {
            // The file itself is readable, so a name that does not convert ends with the failure
            // code and not the usage code.
            throw CommandFailure(kExitFailed, file, fmt::format("cannot pack: {}", e.what()));
        }
    }
    return source;
}

int RunPack(const PackOptions& options) {
    const std::filesystem::path output(options.output);
    // The kind is told by the name alone, as the reader tells it: an archive whose kind it
    // cannot tell would open with no entries.
    const std::optional<TAldKind> kind = AldKindOf(output);
    if (!kind)
        throw CommandFailure(kExitUsage, options.output,
                             "not an archive name: it must end in .ALD, or in .DAT with CG or "
                             "DISK in it");
    // Any recognised kind other than akAld is written with the DAT layout.
    const ArchiveLayout layout = *kind == akAld ? ArchiveLayout::Ald : ArchiveLayout::Dat;

    // Every file is checked before anything is written.
    std::vector<Source> sources;
    sources.reserve(options.files.size());
    // The first file that does not pass ends the run, before the writer is made.
    for (const std::string& file : options.files)
        sources.push_back(CheckSource(file, layout));

    // …A.ALD and ACG.DAT are volume 1, …B.ALD and BCG.DAT volume 2; a name without a letter
    // there, 1.
    const std::optional<VolumeName> name = VolumeNameOf(output);
    // The given --volume wins, then the letter in the name, then 1. An output ending in B.ALD
    // gives volume 2, and 5 with --volume 5.
    const int volume = options.volume.value_or(name ? name->letter_volume.value_or(1) : 1);
    try {
        // The writer is told the number of entries up front, so the loop must add exactly one per
        // source. Entries go in by the order of the command line, and Commit comes last; an error
        // before it skips the Commit.
        ArchiveWriter writer(output, layout, volume, sources.size());
        for (const Source& source : sources)
            writer.AddEntryFromFile(source.name, source.filetime, source.path);
        writer.Commit();
    } catch (const Error& e) {
        throw CommandFailure(kExitFailed, e.what());
    }
    // Comes after the Commit and is only a warning: the archive holds all entries and the exit
    // code stays good.
    if (layout == ArchiveLayout::Ald &&
        sources.size() > static_cast<std::size_t>(TUnAld::kMaxCount))
        PrintWarning(Error(fmt::format("{} entries; Tessaly lists only the first {}",
                                       sources.size(), TUnAld::kMaxCount),
                           output)
                         .what());
    std::cerr << fmt::format("{}: {} {} packed, volume {}\n", options.output, sources.size(),
                             sources.size() == 1 ? "entry" : "entries", volume);
    return kExitOk;
}

} // namespace

void AddPackCommand(CLI::App& app, int& exit_code) {
    // Owned jointly with the callback, as the parser stores values in it, and the command reads
    // it, after this function has returned.
    auto options = std::make_shared<PackOptions>();
    CLI::App* command = app.add_subcommand(
        "pack", "Pack files into a new archive, in the order given, each entry named by its "
                "file name and stamped with its modification time.");
    // OUTPUT and FILE are required unless --manifest is given: checked when the command runs,
    // with the parser's own message.
    command->add_option("OUTPUT", options->output,
                        "The archive to create: .ALD, or .DAT with CG or DISK in its name; an "
                        "existing file is never replaced");
    command->add_option("FILE", options->files, "The files to pack");
    // The returned pointers are kept so that RunPackCommand can ask whether the option was given.
    options->volume_option =
        command
            ->add_option("--volume", options->volume,
                         "The volume number in the link table and footer, 1 to 255 (default: "
                         "the volume letter of OUTPUT, A = 1: …A.ALD, ACG.DAT; else 1)")
            ->check(CLI::Range(1, 255));
    command->add_option("--manifest", options->manifest,
                        "Rebuild the set that `extract --manifest` described, from its "
                        "extracted (and edited) files");
    options->folder_option =
        command->add_option("-o,--output", options->folder,
                            "With --manifest: the folder the volumes are written to, created if "
                            "missing");
    // The missing-argument errors are thrown outside RunGuarded on purpose of their type: they
    // travel through the parser to main, which prints them and returns the usage code as for any
    // other parse error. OUTPUT is tested first, so with neither given the message names it.
    command->callback([options, &exit_code] {
        if (options->manifest.empty()) {
            if (options->output.empty())
                throw CLI::RequiredError("OUTPUT");
            if (options->files.empty())
                throw CLI::RequiredError("FILE");
        }
        exit_code = RunGuarded([&] { return RunPackCommand(*options); });
    });
}

} // namespace tessaly::cli
