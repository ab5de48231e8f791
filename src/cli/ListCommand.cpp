// tessaly-cli list ARCHIVE [--json]
#include "base/Error.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace tessaly::cli {
namespace {

struct ListOptions {
    std::string archive;
    bool json = false;
};

// The "type" of the JSON listing.
const char* TypeName(EntryType type) {
    switch (type) {
    case EntryType::Pms:
        return "pms";
    case EntryType::Vsp:
        return "vsp";
    case EntryType::Qnt:
        return "qnt";
    case EntryType::Sco:
        return "sco";
    case EntryType::Wav:
        return "wav";
    case EntryType::Other:
        break;
    }
    return "other";
}

int RunList(const ListOptions& options) {
    const TUnAld archive = OpenArchive(options.archive);
    int code = kExitOk;
    std::string text;
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const ArchiveEntry& entry : archive.Entries()) {
        if (entry.error) {
            PrintError(entry.error->what());
            code = kExitFailed;
            continue;
        }
        const std::string name = ListedName(entry);
        if (options.json) {
            array.push_back({{"index", entry.number},
                             {"name", name},
                             {"size", entry.data_size},
                             {"data_offset", entry.data_offset},
                             {"type", TypeName(entry.type)}});
        } else {
            text += fmt::format("{}\t{}\t{}\n", entry.number, entry.data_size, name);
        }
    }
    if (options.json)
        text = array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    WriteStdout(text);
    FlushStdout();
    if (archive.CountLimited())
        PrintWarning(Error("the pointer table was read up to its limit of 2,999 entries; more "
                           "may follow",
                           archive.FileName())
                         .what());
    return code;
}

} // namespace

void AddListCommand(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<ListOptions>();
    CLI::App* command = app.add_subcommand(
        "list", "Print one line per entry: number, size in bytes and name, separated by tabs.");
    command->add_option("ARCHIVE", options->archive, "The .ALD or .DAT archive")->required();
    command->add_flag("--json", options->json,
                      "Print one JSON array of {index, name, size, data_offset, type}");
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunList(*options); }); });
}

} // namespace tessaly::cli
