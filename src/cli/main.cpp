// tessaly-cli: the batch front end over the archive core.
#include "base/PictureMemory.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    // A closed output pipe is reported as a write error instead of ending the program silently.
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

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0)
            return app.exit(e); // --help
        tessaly::cli::PrintError(e.what());
        return tessaly::cli::kExitUsage;
    }
    return exit_code;
}
