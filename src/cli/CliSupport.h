#pragma once

#include "archive/ArchiveReader.h"
#include "base/Error.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::cli {

// Exit codes of every command.
inline constexpr int kExitOk = 0;     // all went well, or was skipped on purpose
inline constexpr int kExitFailed = 1; // some entry (or the output) failed
inline constexpr int kExitUsage = 2;  // bad usage, no such entry, or no archive

// A failure that ends a command: its message (one line, naming the file and the reason) goes
// to stderr and the program ends with its code.
class CommandFailure : public std::runtime_error {
public:
    CommandFailure(int code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    // The error's message, its file and entry included.
    CommandFailure(int code, const Error& error) : CommandFailure(code, error.what()) {}
    // "ARGUMENT: REASON" about a file named on the command line, the name as given (also an
    // empty one).
    CommandFailure(int code, std::string_view argument, std::string_view reason)
        : CommandFailure(code, fmt::format("{}: {}", argument, reason)) {}
    int code() const { return code_; }

private:
    int code_;
};

// One line "tessaly-cli: error: MESSAGE" / "tessaly-cli: warning: MESSAGE" on stderr.
void PrintError(std::string_view message);
void PrintWarning(std::string_view message);

// Makes the output folder (and its parents) where it is missing and returns it; a folder that
// cannot be made, a file in its place or a symbolic link to nothing is a `CommandFailure` with
// the failure code.
std::filesystem::path CreateOutputFolder(const std::string& folder);

// Why an output folder that was there is no folder now: it is gone, or a link to nothing.
std::string MissingFolderReason(const std::filesystem::path& folder);

// Where the image plug-ins are looked for, as the command line says.
struct PluginChoice {
    std::string plugin_dir; // --plugin-dir
    bool no_plugins = false;
};

// The plug-in file `name`: beside the program, else in ../lib/tessaly/plugins/ relative to the
// program's folder (where the install puts the plug-ins beside bin/), else in the folder
// given; empty when none holds it, or when no plug-ins are to be used.
std::filesystem::path LocatePlugIn(const char* name, const PluginChoice& choice);

// The project's own plug-ins that `LocatePlugIn` finds in the program's own folders (beside it,
// or where the install puts them): the program decodes their pictures itself, in-process, as
// those plug-ins would, and loads no library. A plug-in found only in the folder given is an
// outside one, used through the plug-in host. None when no plug-ins are to be used.
std::vector<InProcessPlugIn> OwnPlugInsInProcess(const PluginChoice& choice);

// The conversions that `extract` makes unless told --raw: PMS pictures and SCO scenario files
// always, VSP and QNT pictures when their plug-ins are there; the plug-ins located as `choice`
// says.
ExtractOptions ConvertingOptions(const PluginChoice& choice);

// The reasons given for entries that are not extracted, by `extract` and `check` alike.
inline constexpr std::string_view kNotDecodableReason =
    "the picture cannot be converted (VSP, QNT and 16-bit PMS need their plug-in; or it is no "
    "picture)";
// "the name is refused: it is empty or would place the file outside FOLDER".
std::string RefusedNameReason(std::string_view folder);
// An exception that is no `Error`, as the reason of the entry it ended.
std::string ExceptionReason(const std::exception& e);

// Adds --kind ald|cg|disk to a command that reads archives: the layout to read the file as,
// whatever its name; empty when not given.
void AddKindOption(CLI::App& command, std::string& kind);

// The layout --kind names; none when it is empty.
std::optional<TAldKind> ChosenKind(const std::string& kind);

// Refuses, as a `CommandFailure` with the usage code, "-" (no archive is read from stdin) and,
// unless --kind chose the layout, a name that tells no archive kind.
void RefuseNoArchive(const std::filesystem::path& path, bool kind_chosen);

// Opens an archive for a command, of the `kind` --kind gave or, when it is empty, of the kind
// its name tells; "-" (no archive is read from stdin), a name that is no archive kind, or a
// file that cannot be opened, is a `CommandFailure` with the usage code.
TUnAld OpenArchive(const std::filesystem::path& path, const std::string& kind = {});

// The entry's name as listed and matched: UTF-8, with %XX for what does not convert and for
// control characters.
std::string ListedName(const ArchiveEntry& entry);

// How the ENTRY arguments choose among `count` entries, for `SelectIndexes`.
struct EntrySelection {
    std::size_t count = 0;
    // The index of the entry a decimal argument's number names, if any (0 for a number too
    // large to read).
    std::function<std::optional<std::size_t>(std::int64_t number)> by_number;
    // The entry whose name is matched for index i; null for one never matched by name.
    std::function<const ArchiveEntry*(std::size_t i)> named_entry;
    // How the message names a number that selects nothing ("number", "with link number").
    std::string_view number_words;
    // The failure for an argument that selects nothing; `how` is `number_words` for a decimal
    // argument, "matches" for a pattern with wildcards and "named" for any other.
    std::function<CommandFailure(std::string_view how, const std::string& arg)> nothing_selected;
};

// The indexes of the entries that the ENTRY arguments select, in the order given, each once: a
// decimal argument whose number `by_number` knows selects that entry; any other argument
// every entry whose name `MatchEntryNames` matches, the names made once when some argument
// needs them. No arguments select every entry. An argument that selects nothing throws the
// selection's `nothing_selected`.
std::vector<std::size_t> SelectIndexes(const EntrySelection& selection,
                                       const std::vector<std::string>& args);

// The entries of `archive.Entries()` that the ENTRY arguments select, in the order given, each
// once: a decimal number 1 ... Count selects that entry, anything else every entry whose listed
// name equals it, ASCII letters' case ignored, or when none does, every entry whose name
// matches it as a shell-style pattern (`*.VSP`, `CG00?2.PMS`, `[AB]*`; see `NamePattern`),
// the pattern turned into code page 932 as the names are kept (an entry whose header is cut
// short has no name to match). No arguments select every entry. An argument that matches
// nothing is a `CommandFailure` with the usage code.
std::vector<const ArchiveEntry*> SelectEntries(const TUnAld& archive,
                                               const std::vector<std::string>& args);

// The entries among `entries` whose names one ENTRY argument `arg` selects, as indexes in
// order: those whose listed name equals it, ASCII letters' case ignored, or when none does,
// those whose code-page-932 name matches it as a `NamePattern`. `names[i]` is the listed name
// of `entries[i]`; an entry with an empty name (or a null one) is never selected.
// `wildcards` tells whether the argument was taken as a pattern with wildcards, for the
// message when nothing matches.
std::vector<std::size_t> MatchEntryNames(std::span<const ArchiveEntry* const> entries,
                                         std::span<const std::string> names, const std::string& arg,
                                         bool& wildcards);

// Runs a command's body: a `CommandFailure` or any other exception becomes one error line and
// its exit code (1 for the others).
int RunGuarded(const std::function<int()>& command);

// Writes bytes to stdout; a failure (a full disk, say) is a `CommandFailure`. A reader that
// has gone (a closed pipe, as `| head` leaves) is no failure: what follows is dropped, so the
// command ends with the status it would have had, and says nothing about it.
void WriteStdout(std::string_view bytes);
void FlushStdout();

// The indentation of every command's JSON output.
inline constexpr int kJsonIndent = 2;

// A JSON value as a command prints it: indented by `kJsonIndent`, bytes that are no UTF-8
// (file names need not be) shown as U+FFFD, ended by a line break.
template <class Json> std::string JsonText(const Json& value) {
    return value.dump(kJsonIndent, ' ', false, Json::error_handler_t::replace) + '\n';
}

// The candidate nearest to `word` by edit distance (a letter added, dropped, changed, or two
// neighbours swapped, each one step; ASCII case ignored); of equally near ones, the first. Empty
// for no candidates.
std::string ClosestWord(std::string_view word, const std::vector<std::string>& candidates);

} // namespace tessaly::cli
