// tessaly-cli cat ARCHIVE ENTRY
#include "base/Error.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <memory>

namespace tessaly::cli {
namespace {

// Writes the raw bytes of the chosen entries to stdout one after another, with nothing between
// them. All ENTRY arguments are resolved before the first byte goes out, so one that selects
// nothing ends the command without output. An entry that cannot be read is reported on stderr and
// skipped, and the exit code becomes 1.
struct CatOptions {
    std::string archive;
    std::string kind;
    std::vector<std::string> entries;
};

int RunCat(const CatOptions& options) {
    const TUnAld archive = OpenArchive(options.archive, options.kind);
    int code = kExitOk;
    for (const ArchiveEntry* entry : SelectEntries(archive, options.entries)) {
        std::vector<std::uint8_t> data;
        try {
            data = archive.ReadEntry(*entry);
        } catch (const Error& e) {
            PrintError(e.what());
            code = kExitFailed;
            continue;
        }
        WriteStdout(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    FlushStdout();
    return code;
}

} // namespace

void AddCatCommand(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<CatOptions>();
    CLI::App* command = app.add_subcommand("cat", "Write the raw bytes of entries to stdout.");
    command->add_option("ARCHIVE", options->archive, "The .ALD or .DAT archive")->required();
    AddKindOption(*command, options->kind);
    command
        ->add_option(
            "ENTRY", options->entries,
            "Entry numbers (from 1), names or shell-style patterns such as '*.VSP', case ignored")
        ->required();
    // The captured shared_ptr keeps the options alive after this function returns, since parsing
    // fills them later; exit_code must outlive the parse too.
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunCat(*options); }); });
}

} // namespace tessaly::cli
