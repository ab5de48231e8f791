#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace tessaly::cli {

// Each adds one subcommand to the program; when it runs, its exit code is stored in
// `exit_code`.
void AddListCommand(CLI::App& app, int& exit_code);
void AddExtractCommand(CLI::App& app, int& exit_code);
void AddCheckCommand(CLI::App& app, int& exit_code);
void AddTextCommand(CLI::App& app, int& exit_code);
void AddCatCommand(CLI::App& app, int& exit_code);
void AddPackCommand(CLI::App& app, int& exit_code);
void AddConvertCommand(CLI::App& app, int& exit_code);
void AddInfoCommand(CLI::App& app, int& exit_code);
void AddAnimateCommand(CLI::App& app, int& exit_code);
// Also adds --version to the program itself.
void AddVersionCommand(CLI::App& app, int& exit_code);

// "tessaly-cli VERSION", as `version` and --version print it.
std::string VersionText();

} // namespace tessaly::cli
