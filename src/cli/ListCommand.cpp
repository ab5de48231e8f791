// tessaly-cli list ARCHIVE [--json]
#include "base/Error.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace tessaly::cli {
namespace {

struct ListOptions {
    std::string archive;
    bool json = false;
};

const char* TypeName(const std::string& ext) {
    if (ext == ".PMS")
        return "pms";
    if (ext == ".VSP")
        return "vsp";
    if (ext == ".SCO")
        return "sco";
    if (ext == ".WAV")
        return "wav";
    return "other";
}

int RunList(const ListOptions& options) {
    TUnAld archive = OpenArchive(options.archive);
    int code = kExitOk;
    std::string text;
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (std::int32_t k = 1; k <= archive.Count(); ++k) {
        try {
            archive.SelectEntry(k);
        } catch (const Error& e) {
            PrintError(e.what());
            code = kExitFailed;
            continue;
        }
        const std::string name = ListedName(archive);
        if (options.json) {
            array.push_back({{"index", k},
                             {"name", name},
                             {"size", archive.DataSize()},
                             {"data_offset", archive.DataOffset()},
                             {"type", TypeName(archive.EntryExt())}});
        } else {
            text +=
                std::to_string(k) + '\t' + std::to_string(archive.DataSize()) + '\t' + name + '\n';
        }
    }
    if (options.json)
        text = array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    WriteStdout(text);
    FlushStdout();
    if (archive.CountLimited())
        PrintWarning(archive.FileName().string() +
                     ": the pointer table was read up to its limit of 2,999 entries; more may "
                     "follow");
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
