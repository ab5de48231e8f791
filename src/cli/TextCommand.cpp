// tessaly-cli text ARCHIVE ENTRY [--encoding utf-8|sjis]
#include "base/Error.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "text/Cp932.h"
#include "text/ScenarioText.h"

#include <memory>

namespace tessaly::cli {
namespace {

// The encoding starts as utf-8, which stays in force when the option is not given.
struct TextOptions {
    std::string archive;
    std::string kind;
    std::vector<std::string> entries;
    std::string encoding = "utf-8";
};

int RunText(const TextOptions& options) {
    const TUnAld archive = OpenArchive(options.archive, options.kind);
    int code = kExitOk;
    for (const ArchiveEntry* entry : SelectEntries(archive, options.entries)) {
        // Fresh for each entry, and printed only after decoding has succeeded, so an entry that
        // fails leaves no partial text on the output.
        std::vector<std::string> lines;
        try {
            // Any entry, whatever its type: the decoder finds what text there is.
            ScoToText(lines, archive.ReadEntry(*entry));
        } catch (const Error& e) {
            // The failure is kept in the exit code while the remaining entries are still printed.
            PrintError(e.what());
            code = kExitFailed;
            continue;
        }
        std::string text;
        for (const std::string& line : lines) {
            // The decoded lines are code-page-932 bytes: sjis passes them on unchanged, any other
            // value converts them. The parser admits just the two names.
            text += options.encoding == "sjis" ? line : Cp932ToUtf8(line);
            // Added after the conversion, also for an empty line, so line counts match the
            // decoder's.
            text += '\n';
        }
        WriteStdout(text);
    }
    FlushStdout();
    return code;
}

} // namespace

void AddTextCommand(CLI::App& app, int& exit_code) {
    // Shared with the callback, which outlives this function.
    auto options = std::make_shared<TextOptions>();
    CLI::App* command = app.add_subcommand(
        "text", "Print the scenario text of entries, one line each, empty lines included.");
    command->add_option("ARCHIVE", options->archive, "The .ALD or .DAT archive")->required();
    AddKindOption(*command, options->kind);
    command
        ->add_option(
            "ENTRY", options->entries,
            "Entry numbers (from 1), names or shell-style patterns such as '*.VSP', case ignored")
        ->required();
    command
        ->add_option("--encoding", options->encoding,
                     "utf-8 (the default; U+FFFD for what does not convert) or sjis")
        ->check(CLI::IsMember({"utf-8", "sjis"}));
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunText(*options); }); });
}

} // namespace tessaly::cli
