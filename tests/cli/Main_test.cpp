// The program's own arguments: the version, and a command it does not know.
#include "support/CliRun.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::RunCli;
using test::TempDir;

TEST(Main, VersionIsPrintedByTheOptionAndTheCommand) {
    TempDir dir;
    // The option and the command must give the same single line on standard output.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"version"}}) {
        const test::CliRun run = RunCli(args, dir.path());
        EXPECT_EQ(run.exit_code, 0) << args[0];
        // The version macro is a string literal that the compiler joins to its neighbours, so the
        // build has to define it with its quotes.
        EXPECT_EQ(run.out, "tessaly-cli " TESSALY_PROJECT_VERSION "\n") << args[0];
        EXPECT_EQ(run.err, "") << args[0];
    }
    // A further word after the command is a usage error, and the version is then not printed.
    const test::CliRun extra = RunCli({"version", "list"}, dir.path());
    EXPECT_EQ(extra.exit_code, 2);
    EXPECT_EQ(extra.out, "");
}

TEST(Main, AnUnknownCommandIsNamedWithTheNearestOne) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string typed;
        std::string want;
    };
    // The typed word is repeated exactly as given, while the suggestion is the command's own
    // spelling: "Extract." differs from "extract" by a capital and a full stop and is still
    // matched.
    const Case cases[] = {
        {{"lsit", "GAME.ALD"}, "lsit", "list"},   // two letters swapped
        {{"extrct"}, "extrct", "extract"},        // one left out
        {{"checkk", "A.ALD"}, "checkk", "check"}, // one too many
        {{"txet"}, "txet", "text"},
        {{"car", "A.ALD", "1"}, "car", "cat"}, // one changed
        {{"pak"}, "pak", "pack"},
        {{"covnert"}, "covnert", "convert"},
        {{"ifno", "P.PMS"}, "ifno", "info"},
        {{"animte"}, "animte", "animate"},
        {{"verison"}, "verison", "version"},
        {{"LIST", "GAME.ALD"}, "LIST", "list"},      // case
        {{"--help", "exract"}, "exract", "extract"}, // after an option of the program
        {{"Extract.", "-o", "out"}, "Extract.", "extract"},
    };
    for (const Case& c : cases) {
        const test::CliRun run = RunCli(c.args, dir.path());
        EXPECT_EQ(run.exit_code, 2) << c.typed;
        EXPECT_EQ(run.out, "") << c.typed;
        EXPECT_EQ(run.err, "tessaly-cli: error: unknown command '" + c.typed + "'; did you mean '" +
                               c.want + "'?\n")
            << c.typed;
    }
    // All cases share this folder, so one check at the end shows that a suggested command is not
    // carried out: "Extract." with -o out made no folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
} // namespace tessaly
