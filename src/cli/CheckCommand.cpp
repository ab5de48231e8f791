// tessaly-cli check ARCHIVE... [--json] [--plugin-dir DIR] [--no-plugins]
#include "base/Error.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <algorithm>
#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace tessaly::cli {
namespace {

// Tests the entries of each archive by running CheckEntry with the converting options and sorting
// what comes back into ok, damaged or failed. RunCheck opens the archives in turn, CheckArchive
// walks the entries of one, and Judge turns a single outcome or exception into a verdict. Text is
// printed archive by archive, while JSON objects from all archives gather in one array printed at
// the end. Neither a bad entry nor an archive that will not open stops the run; both only raise
// the exit code.
struct CheckArguments {
    std::vector<std::string> archives;
    std::string kind;
    bool json = false;
    PluginChoice plugins;
};

// What became of one entry.
struct Verdict {
    // Points at a string literal, so copies of the verdict and the view made in CheckArchive stay
    // valid.
    const char* status = "ok"; // "ok", "damaged" or "failed"
    std::string reason;        // empty for "ok"
};

// Standard exceptions are turned into verdicts here, so one bad entry does not end the loop over
// the archive.
Verdict Judge(TUnAld& archive, const ArchiveEntry& entry, const ExtractOptions& options) {
    try {
        const ExtractResult result = archive.CheckEntry(entry.number, options);
        switch (result.outcome) {
        case ExtractOutcome::Written:
            if (result.damage == EntryDamage::None)
                return {};
            return {"damaged", DamageReason(result.damage)};
        case ExtractOutcome::Refused:
            return {"failed", RefusedNameReason("the output folder")};
        case ExtractOutcome::NotDecodable:
            return {"failed", std::string(kNotDecodableReason)};
        // With no default label, a compiler that warns about unhandled enumerators can point out a
        // new outcome; these leave the switch for the shared verdict below.
        case ExtractOutcome::Skipped:
        case ExtractOutcome::Cancelled:
        case ExtractOutcome::NoFolder:
        case ExtractOutcome::NoEntry:
        case ExtractOutcome::IsTheArchive:
        case ExtractOutcome::WrittenEarlier:
            break;
        }
        return {"failed", "no such entry"};
    } catch (const Error& e) {
        // The bare reason, because CheckArchive adds the file name and the entry label itself.
        return {"failed", e.Reason()};
    } catch (const std::exception& e) {
        return {"failed", ExceptionReason(e)};
    }
}

// Each entry raises exactly one of these, so their sum is the archive's entry count.
struct Counts {
    int ok = 0;
    int damaged = 0;
    int failed = 0;
};

// Checks every entry of one archive; the lines (or JSON objects) go to `text` or `array`.
Counts CheckArchive(TUnAld& archive, const std::string& name, const ExtractOptions& options,
                    bool json, std::string& text, nlohmann::ordered_json& array) {
    Counts counts;
    for (const ArchiveEntry& entry : archive.Entries()) {
        const Verdict verdict = Judge(archive, entry, options);
        // As a string_view, == compares the characters; on the plain pointer it would compare
        // addresses.
        const std::string_view status = verdict.status;
        if (status == "ok")
            ++counts.ok;
        else if (status == "damaged")
            ++counts.damaged;
        else
            ++counts.failed;
        if (json) {
            // A default-constructed JSON value is null, so an ok entry gets a null reason and not
            // an empty string.
            array.push_back({{"archive", name},
                             {"index", entry.number},
                             {"name", ListedName(entry)},
                             {"status", verdict.status},
                             {"reason", status == "ok" ? nlohmann::ordered_json()
                                                       : nlohmann::ordered_json(verdict.reason)}});
        } else if (status != "ok") {
            // An entry whose header is cut short before its name is labelled by number alone.
            const std::string label = entry.error ? entry.error->Entry() : entry.Label();
            // The Error is built just for its message layout; what() belongs to the temporary,
            // which lives until the end of this statement, after the text is appended.
            text +=
                Error(fmt::format("{}: {}", verdict.status, verdict.reason), name, label).what();
            text += '\n';
        }
    }
    if (!json) {
        // Three entries of which one failed give "a.ALD: 3 entries: 2 ok, 0 damaged, 1 failed".
        const std::size_t n = archive.Entries().size();
        text += fmt::format("{}: {} {}: {} ok, {} damaged, {} failed\n", name, n,
                            n == 1 ? "entry" : "entries", counts.ok, counts.damaged, counts.failed);
    }
    return counts;
}

int RunCheck(const CheckArguments& options) {
    const ExtractOptions convert = ConvertingOptions(options.plugins);
    // Made an array explicitly, so that a run in which no archive opens prints [] and not null.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    int code = kExitOk;
    for (const std::string& path : options.archives) {
        std::string text;
        try {
            TUnAld archive = OpenArchive(path, options.kind);
            // Has to be set before CheckArchive starts decoding entries.
            archive.InProcessPlugIns = OwnPlugInsInProcess(options.plugins);
            const Counts counts = CheckArchive(archive, path, convert, options.json, text, array);
            // With --json the text is still empty here, and WriteStdout does nothing.
            WriteStdout(text);
            if (archive.CountLimited())
                PrintWarning(Error("the pointer table was read up to its limit of 2,999 entries; "
                                   "more may follow",
                                   archive.FileName())
                                 .what());
            // The higher code wins: after an archive that would not open (2), a damaged entry in
            // the next gives max(2, 1) = 2.
            if (counts.damaged > 0 || counts.failed > 0)
                code = std::max(code, kExitFailed);
        } catch (const CommandFailure& e) {
            // An archive that cannot be opened; the others are still checked.
            if (e.code() != kExitUsage)
                throw;
            // Only the usage code, which OpenArchive gives, lets the loop go on. A failed write to
            // stdout comes from inside the same try with code 1 and is passed up to end the
            // command.
            PrintError(e.what());
            code = kExitUsage;
        }
    }
    if (options.json)
        WriteStdout(JsonText(array));
    FlushStdout();
    return code;
}

} // namespace

void AddCheckCommand(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<CheckArguments>();
    CLI::App* command = app.add_subcommand(
        "check", "Read every entry and decode every picture and scenario file as extract would, "
                 "writing nothing; print one line per damaged or failed entry and why, and a "
                 "summary per archive.");
    command->add_option("ARCHIVE", options->archives, "The .ALD or .DAT archives")->required();
    command->add_flag("--json", options->json,
                      "Print one JSON array of {archive, index, name, status, reason}, status "
                      "ok, damaged or failed");
    AddKindOption(*command, options->kind);
    command->add_option("--plugin-dir", options->plugins.plugin_dir,
                        "Where to look for ifvsp.spi, ifpms.spi and ifqnt.spi when they are not "
                        "beside the program");
    command->add_flag("--no-plugins", options->plugins.no_plugins,
                      "Use no plug-ins: VSP and QNT pictures are read unchanged, 16-bit PMS "
                      "fail");
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunCheck(*options); }); });
}

} // namespace tessaly::cli
