#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::test {

// What a run of tessaly-cli gave: its exit code (128 + the signal when a signal ended it) and
// everything it wrote to stdout and stderr.
struct CliRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the built tessaly-cli with `args` in the folder `cwd`; its output is caught in files
// outside that folder, so the folder holds only what the program wrote.
CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& cwd);
// The same for a copy of the program elsewhere.
CliRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                  const std::filesystem::path& cwd);

// The lines of a text, each ended by LF (a last line without LF counts too).
std::vector<std::string> Lines(const std::string& text);

} // namespace tessaly::test
