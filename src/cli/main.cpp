// tessaly-cli: the batch front end over the archive core.
#include "base/PictureMemory.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// The first argument that is no option names the command (the program's own options take no
// value); a name that is no command is told with the nearest one, before the parser would only
// say that a command is required.
std::optional<std::string> UnknownCommand(const CLI::App& app, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with('-'))
            continue;
        std::vector<std::string> names;
        for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
            names.push_back(command->get_name());
        if (std::find(names.begin(), names.end(), arg) != names.end())
            return std::nullopt;
        return fmt::format("unknown command '{}'; did you mean '{}'?", arg,
                           tessaly::cli::ClosestWord(arg, names));
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // A closed output pipe shows as EPIPE to the one writer of stdout, which ends the output
    // quietly, instead of a signal ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    tessaly::KeepPictureMemory();

    CLI::App app{"Lists and extracts the entries of .ALD and .DAT game archives.", "tessaly-cli"};
    app.require_subcommand(1);
    int exit_code = tessaly::cli::kExitOk;
    tessaly::cli::AddListCommand(app, exit_code);
    tessaly::cli::AddExtractCommand(app, exit_code);
    tessaly::cli::AddCheckCommand(app, exit_code);
    tessaly::cli::AddTextCommand(app, exit_code);
    tessaly::cli::AddCatCommand(app, exit_code);
    tessaly::cli::AddPackCommand(app, exit_code);
    tessaly::cli::AddConvertCommand(app, exit_code);
    tessaly::cli::AddInfoCommand(app, exit_code);
    tessaly::cli::AddAnimateCommand(app, exit_code);
    tessaly::cli::AddVersionCommand(app, exit_code);

    if (const std::optional<std::string> unknown = UnknownCommand(app, argc, argv)) {
        tessaly::cli::PrintError(*unknown);
        return tessaly::cli::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return app.exit(e); // --help, --version
        tessaly::cli::PrintError(e.what());
        return tessaly::cli::kExitUsage;
    }
    return exit_code;
}
