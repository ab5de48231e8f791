// tessaly-cli extract ARCHIVE [ENTRY...] [-o DIR] [--raw] [--overwrite] [--text-encoding ...]
#include "base/Error.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <system_error>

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
    std::string plugin_dir;
    bool no_plugins = false;
    std::string image_format = "bmp";
};

// The plug-in file `name`: beside the program, else in ../lib/tessaly/plugins/ relative to the
// program's folder (where the install puts the plug-ins beside bin/), else in the folder given;
// empty when none holds it.
std::filesystem::path LocatePlugIn(const char* name, const ExtractArguments& options) {
    if (options.no_plugins)
        return {};
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        folders.push_back(self.parent_path());
        folders.push_back((self.parent_path() / "../lib/tessaly/plugins").lexically_normal());
    }
    if (!options.plugin_dir.empty())
        folders.push_back(std::filesystem::absolute(options.plugin_dir, ec));
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path path = folder / name;
        if (std::filesystem::is_regular_file(path, ec))
            return path;
    }
    return {};
}

struct Tally {
    int written = 0;
    int skipped = 0;
    int failed = 0;
};

void Report(const TUnAld& archive, const ArchiveEntry& entry, const ExtractResult& result,
            const std::string& folder, Tally& tally) {
    switch (result.outcome) {
    case ExtractOutcome::Written:
        ++tally.written;
        return;
    case ExtractOutcome::Skipped:
    case ExtractOutcome::Cancelled:
        PrintWarning(Error("exists; skipped (--overwrite replaces it)", result.path).what());
        ++tally.skipped;
        return;
    case ExtractOutcome::Refused:
        PrintError(Error(fmt::format("the name is refused: it is empty or would place the file "
                                     "outside {}",
                                     folder),
                         archive.FileName(), entry.Label())
                       .what());
        break;
    case ExtractOutcome::NotDecodable:
        PrintError(Error("the picture cannot be converted (VSP and 16-bit PMS need their plug-in; "
                         "or it is no picture); --raw extracts it unchanged",
                         archive.FileName(), entry.Label())
                       .what());
        break;
    case ExtractOutcome::NoFolder:
        PrintError(Error("the output folder is gone", folder).what());
        break;
    case ExtractOutcome::NoEntry:
        PrintError(Error("no such entry", archive.FileName()).what());
        break;
    case ExtractOutcome::WrittenEarlier:
        PrintWarning(
            Error("was written for an earlier entry of this run; skipped", result.path).what());
        ++tally.skipped;
        return;
    case ExtractOutcome::IsTheArchive:
        PrintError(Error("is the archive being read; it is never replaced", result.path).what());
        break;
    }
    ++tally.failed;
}

int RunExtract(const ExtractArguments& options) {
    TUnAld archive = OpenArchive(options.archive);
    const std::vector<const ArchiveEntry*> selected = SelectEntries(archive, options.entries);

    const std::filesystem::path folder = CreateOutputFolder(options.output);

    archive.OnConfirmOverwrite = [&](const std::filesystem::path&) {
        return options.overwrite ? OverwriteAnswer::Yes : OverwriteAnswer::No;
    };
    const bool convert = !options.raw;
    ExtractOptions extract;
    extract.vsp_plugin = LocatePlugIn("ifvsp.spi", options);
    extract.pms_plugin = LocatePlugIn("ifpms.spi", options);
    extract.pms_to_bmp = convert;
    // VSP pictures convert only through the VSP plug-in; without one they are written unchanged.
    extract.vsp_to_bmp = convert && !extract.vsp_plugin.empty();
    extract.sco_to_txt = convert;
    extract.text_encoding =
        options.text_encoding == "utf-8" ? TextEncoding::Utf8Lf : TextEncoding::Cp932Crlf;
    extract.image_format =
        options.image_format == "png" ? ImageFileFormat::Png : ImageFileFormat::Bmp;

    Tally tally;
    for (const ArchiveEntry* entry : selected) {
        try {
            const ExtractResult result = archive.ExtractEntry(entry->number, folder, extract);
            Report(archive, *entry, result, options.output, tally);
        } catch (const Error& e) {
            PrintError(e.what());
            ++tally.failed;
        }
    }
    std::cerr << fmt::format("{}: {} {}: {} written, {} skipped, {} failed, into {}\n",
                             archive.FileName().string(), selected.size(),
                             selected.size() == 1 ? "entry" : "entries", tally.written,
                             tally.skipped, tally.failed, options.output);
    return tally.failed > 0 ? kExitFailed : kExitOk;
}

} // namespace

void AddExtractCommand(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<ExtractArguments>();
    CLI::App* command = app.add_subcommand(
        "extract", "Write entries into a folder: PMS and VSP pictures as BMP (VSP and 16-bit PMS "
                   "through the plug-ins ifvsp.spi and ifpms.spi), SCO scenario files as text, "
                   "everything else unchanged.");
    command->add_option("ARCHIVE", options->archive, "The .ALD or .DAT archive")->required();
    command->add_option("ENTRY", options->entries,
                        "Entry numbers (from 1) or names, case ignored; none means every entry");
    command->add_option("-o,--output", options->output,
                        "The output folder, created if missing (default: the current folder)");
    command->add_flag("--raw", options->raw, "Write every entry unchanged");
    command->add_flag("--overwrite", options->overwrite, "Replace existing files");
    command
        ->add_option("--text-encoding", options->text_encoding,
                     "Scenario text as sjis (code page 932, CR LF; the default) or utf-8 (LF)")
        ->check(CLI::IsMember({"sjis", "utf-8"}));
    command->add_option("--plugin-dir", options->plugin_dir,
                        "Where to look for ifvsp.spi and ifpms.spi when they are not beside the "
                        "program");
    command->add_flag("--no-plugins", options->no_plugins,
                      "Use no plug-ins: VSP pictures are written unchanged, 16-bit PMS fail");
    command
        ->add_option("--image-format", options->image_format,
                     "Converted pictures as bmp (the default; names end in .BMP) or png (.PNG)")
        ->check(CLI::IsMember({"bmp", "png"}));
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunExtract(*options); }); });
}

} // namespace tessaly::cli
