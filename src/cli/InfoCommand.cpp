// tessaly-cli info FILE... [--json]
#include "base/Error.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/PictureInput.h"
#include "picture/PictureFile.h"
#include "picture/PictureFormat.h"

#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace tessaly::cli {
namespace {

// The parser fills this while it reads the command line, and RunInfo reads it once the parser runs
// the callback.
struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
};

// A QNT tells its header version (0 or 1); no other kind does.
bool TellsVersion(const PictureInfo& info) {
    return info.format == PictureFormat::Qnt;
}

// One tab-separated line: file, kind, size, position, depth, bank or mask, alpha, and for a
// QNT its version.
std::string InfoLine(const std::string& file, const PictureInfo& info) {
    // The dash keeps the column filled when there is neither bank nor mask. If both are set the
    // line shows the bank, while InfoJson writes both. A mask is padded to four hex digits, so 255
    // reads "mask 0x00FF".
    std::string palette = "-";
    if (info.bank)
        palette = fmt::format("bank {}", *info.bank);
    else if (info.mask)
        palette = fmt::format("mask 0x{:04X}", *info.mask);
    // The version brings its own leading tab, so the line of another kind ends right after the
    // alpha column.
    const std::string version = TellsVersion(info) ? fmt::format("\tversion {}", info.version) : "";
    return fmt::format("{}\t{}\t{}x{}\tat {},{}\t{}-bit\t{}\t{}{}\n", file,
                       CodecOf(info.format).name, info.width, info.height, info.x, info.y,
                       info.depth, palette, info.has_alpha ? "alpha" : "no alpha", version);
}

nlohmann::json InfoJson(const std::string& file, const PictureInfo& info) {
    nlohmann::json j = {{"file", file},        {"kind", CodecOf(info.format).name},
                        {"width", info.width}, {"height", info.height},
                        {"x", info.x},         {"y", info.y},
                        {"depth", info.depth}, {"has_alpha", info.has_alpha}};
    // Bank, mask and version are left out when they do not apply, so a reader of the JSON must
    // test for the key and not for null.
    if (info.bank)
        j["bank"] = *info.bank;
    if (info.mask)
        j["mask"] = *info.mask;
    if (TellsVersion(info))
        j["version"] = info.version;
    return j;
}

int RunInfo(const InfoOptions& options) {
    // Made an array from the start, so that a run in which no file could be read prints an empty
    // array and not null.
    nlohmann::json all = nlohmann::json::array();
    int failed = 0;
    for (const std::string& file : options.files) {
        try {
            // An `Error` from reading or from parsing ends this file only; the loop goes on with
            // the next one. Other exceptions leave RunInfo.
            const PictureInfo info = ReadPictureFileInfo(ReadPictureInput(file));
            if (options.json)
                all.push_back(InfoJson(file, info));
            else
                WriteStdout(InfoLine(file, info));
        } catch (const Error& e) {
            // Errors of the file readers name the file already; the others get it here.
            PrintError(e.WithFile(file).what());
            ++failed;
        }
    }
    // Written once after the loop, so the output is a single JSON document. Failed files are
    // absent from it and show up in the error messages and the exit code.
    if (options.json)
        WriteStdout(JsonText(all));
    FlushStdout();
    return failed > 0 ? kExitFailed : kExitOk;
}

} // namespace

void AddInfoCommand(CLI::App& app, int& exit_code) {
    // Shared with the callback, which runs after this function has returned; the parser also
    // writes into these fields.
    auto options = std::make_shared<InfoOptions>();
    CLI::App* command = app.add_subcommand(
        "info", "Show each picture file's kind, size, position, depth, palette bank or mask, "
                "alpha and, for QNT, the header version.");
    command
        ->add_option("FILE", options->files,
                     fmt::format("The picture files ({})", PictureKindList(", ")))
        ->required();
    command->add_flag("--json", options->json, "Print one JSON array of objects");
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunInfo(*options); }); });
}

} // namespace tessaly::cli
