// tessaly-cli cat ARCHIVE ENTRY
#include "base/Error.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <memory>

namespace tessaly::cli {
namespace {

struct CatOptions {
    std::string archive;
    std::vector<std::string> entries;
};

int RunCat(const CatOptions& options) {
    TUnAld archive = OpenArchive(options.archive);
    const std::vector<std::int32_t> selected = SelectEntries(archive, options.entries);
    int code = kExitOk;
    for (const std::int32_t k : selected) {
        std::vector<std::uint8_t> data;
        try {
            archive.SelectEntry(k);
            data = archive.ReadEntry();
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
    command->add_option("ENTRY", options->entries, "Entry number (from 1) or name, case ignored")
        ->required();
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunCat(*options); }); });
}

} // namespace tessaly::cli
