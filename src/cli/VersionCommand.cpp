// tessaly-cli version (and tessaly-cli --version)
#include "base/Version.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <fmt/format.h>

namespace tessaly::cli {

// Has no line end: the subcommand adds its own.
std::string VersionText() {
    return fmt::format("tessaly-cli {}", ProgramVersion());
}

void AddVersionCommand(CLI::App& app, int& exit_code) {
    // This text is built at registration, not when the flag is met. The flag ends the parse with
    // exit code 0, which main hands to the parser to print.
    app.set_version_flag("--version", VersionText(), "Print the version and exit");
    CLI::App* command = app.add_subcommand("version", "Print the version, as --version does.");
    command->callback([&exit_code] {
        exit_code = RunGuarded([] {
            WriteStdout(VersionText() + '\n');
            FlushStdout();
            return kExitOk;
        });
    });
}

} // namespace tessaly::cli
