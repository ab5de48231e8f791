/*
 * Holds the steps the commands share: opening archives, choosing entries, finding plug-ins and
 * writing output. A failure that should end a command is thrown as a CommandFailure, which
 * RunGuarded turns into one stderr line and an exit code. Entry selection goes from SelectEntries,
 * which supplies the callbacks, through SelectIndexes to MatchEntryNames. WriteStdout and
 * FlushStdout share a flag that silences output once the reader has gone, and a command has to
 * flush last, since buffered bytes may fail only then.
 */
#include "cli/CliSupport.h"

#include "base/Error.h"
#include "text/Cp932.h"
#include "text/NamePattern.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <iostream>
#include <new>

namespace tessaly::cli {
namespace {

// Folds a to z by hand, so the locale plays no part and the bytes of multi-byte UTF-8 characters
// must match exactly: "cg01.vsp" equals "CG01.VSP".
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] within bounds in the loop.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// The empty test is needed because all_of is true for an empty range. Signs are no digits, so "-1"
// and "+1" are treated as names.
bool is_decimal(std::string_view arg) {
    return !arg.empty() &&
           std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The entry number an argument of decimal digits names, or 0.
std::int64_t entry_number(std::string_view arg) {
    if (!is_decimal(arg))
        return 0;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
    // "007" gives 7. A number above 9223372036854775807 sets ec and gives 0, which SelectEntries
    // rejects because its numbers start at 1.
    return ec == std::errc() && end == arg.data() + arg.size() ? value : 0;
}

} // namespace

void PrintError(std::string_view message) {
    std::cerr << "tessaly-cli: error: " << message << '\n';
}

void PrintWarning(std::string_view message) {
    std::cerr << "tessaly-cli: warning: " << message << '\n';
}

std::filesystem::path CreateOutputFolder(const std::string& folder) {
    const std::filesystem::path path = folder;
    // symlink_status looks at the link itself and status follows it, so a link whose target does
    // not exist passes both tests.
    std::error_code ec;
    // A link to nothing would read as a name taken by something else.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) &&
        !std::filesystem::exists(std::filesystem::status(path, ec))) {
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        throw CommandFailure(
            kExitFailed, folder,
            fmt::format("the output folder is a dangling symbolic link (to {})", target.string()));
    }
    std::filesystem::create_directories(path, ec);
    // Judged by what is there now, since create_directories also returns false for a folder that
    // already existed; ec only chooses the wording.
    if (!std::filesystem::is_directory(path))
        throw CommandFailure(kExitFailed, folder,
                             fmt::format("cannot create the output folder: {}",
                                         ec ? ec.message() : "a file is in the way"));
    return path;
}

// Tests only whether the path is a link, not where it leads, so call it once the folder is known
// to be missing: a link to a live folder would get the dangling wording too.
std::string MissingFolderReason(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(folder, ec))
               ? "the output folder is a dangling symbolic link"
               : "the output folder is gone";
}

namespace {

// The flag separates a plug-in from the program's own folders from one in --plugin-dir, which
// OwnPlugInsInProcess leaves out.
struct FoundPlugIn {
    std::filesystem::path path; // empty for none
    bool in_program_folder = false;
};

// The first folder holding the file wins, so a copy in the program's own folders hides one of the
// same name in --plugin-dir.
FoundPlugIn FindPlugIn(const char* name, const PluginChoice& choice) {
    if (choice.no_plugins)
        return {};
    // The program's own folders first, then the one given.
    std::vector<std::pair<std::filesystem::path, bool>> folders;
    std::error_code ec;
    // On Linux this link leads to the running executable, however it was started. Where it cannot
    // be read, only --plugin-dir is searched.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        folders.emplace_back(self.parent_path(), true);
        // For a program in /opt/t/bin this gives /opt/t/lib/tessaly/plugins; the ".." is removed
        // from the text without looking at the disk.
        folders.emplace_back((self.parent_path() / "../lib/tessaly/plugins").lexically_normal(),
                             true);
    }
    if (!choice.plugin_dir.empty())
        folders.emplace_back(std::filesystem::absolute(choice.plugin_dir, ec), false);
    for (const auto& [folder, own] : folders) {
        std::filesystem::path path = folder / name;
        // With ec passed, a folder that cannot be examined counts as not holding the file, and the
        // search goes on.
        if (std::filesystem::is_regular_file(path, ec))
            return {std::move(path), own};
    }
    return {};
}

} // namespace

std::filesystem::path LocatePlugIn(const char* name, const PluginChoice& choice) {
    return FindPlugIn(name, choice).path;
}

std::vector<InProcessPlugIn> OwnPlugInsInProcess(const PluginChoice& choice) {
    std::vector<InProcessPlugIn> found;
    for (const OwnPlugIn& own : OwnPlugIns()) {
        FoundPlugIn plugin = FindPlugIn(own.file_name, choice);
        // The result keeps a pointer to the OwnPlugIn, so what OwnPlugIns() yields must outlive
        // the returned vector.
        if (plugin.in_program_folder)
            found.push_back({std::move(plugin.path), &own});
    }
    return found;
}

ExtractOptions ConvertingOptions(const PluginChoice& choice) {
    ExtractOptions options;
    options.vsp_plugin = LocatePlugIn("ifvsp.spi", choice);
    options.pms_plugin = LocatePlugIn("ifpms.spi", choice);
    options.qnt_plugin = LocatePlugIn("ifqnt.spi", choice);
    // Stays on without a plug-in, so a 16-bit PMS picture then fails instead of being written
    // unchanged.
    options.pms_to_bmp = true;
    // VSP and QNT pictures convert only through their plug-ins; without one they are written
    // unchanged.
    options.vsp_to_bmp = !options.vsp_plugin.empty();
    options.qnt_to_bmp = !options.qnt_plugin.empty();
    options.sco_to_txt = true;
    return options;
}

std::string RefusedNameReason(std::string_view folder) {
    return fmt::format("the name is refused: it is empty or would place the file outside {}",
                       folder);
}

std::string ExceptionReason(const std::exception& e) {
    // The what() text of bad_alloc differs between standard libraries, so it gets fixed wording.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return "out of memory";
    return e.what();
}

// CLI11 writes into kind while parsing, so the string must live until then. The membership check
// refuses other words before a command runs.
void AddKindOption(CLI::App& command, std::string& kind) {
    command
        .add_option("--kind", kind,
                    "Read the archive as ald, cg (a CG .DAT) or disk (a DISK .DAT), whatever "
                    "its name")
        ->check(CLI::IsMember({"ald", "cg", "disk"}));
}

std::optional<TAldKind> ChosenKind(const std::string& kind) {
    if (kind == "ald")
        return akAld;
    if (kind == "cg")
        return akCgDat;
    if (kind == "disk")
        return akDiskDat;
    // Reached for an empty string; another word would also count as no choice, but the check in
    // AddKindOption stops it earlier.
    return std::nullopt;
}

void RefuseNoArchive(const std::filesystem::path& path, bool kind_chosen) {
    // Tested before the kind, so "-" is refused even with --kind, while "./-" compares unequal and
    // goes on.
    if (path == "-")
        throw CommandFailure(kExitUsage, "-",
                             "not an archive: archives are not read from standard input; name "
                             "the file (./- for a file called -)");
    if (!kind_chosen && !AldKindOf(path))
        throw CommandFailure(kExitUsage, path.string(),
                             "not an archive: the name must end in .ALD, or in .DAT with CG or "
                             "DISK in it (--kind ald|cg|disk reads it whatever its name)");
}

TUnAld OpenArchive(const std::filesystem::path& path, const std::string& kind) {
    const std::optional<TAldKind> chosen = ChosenKind(kind);
    RefuseNoArchive(path, chosen.has_value());
    try {
        // Without --kind the constructor works from the path alone, whose name RefuseNoArchive has
        // already accepted.
        return chosen ? TUnAld(path, *chosen, EntryLimit::None) : TUnAld(path, EntryLimit::None);
    } catch (const Error& e) {
        // The usage code matters to callers: RunCheck goes on to the next archive on this code and
        // no other.
        throw CommandFailure(kExitUsage, e.WithFile(path));
    }
}

std::string ListedName(const ArchiveEntry& entry) {
    return Cp932ToEscapedUtf8(entry.name);
}

std::vector<std::size_t> SelectIndexes(const EntrySelection& selection,
                                       const std::vector<std::string>& args) {
    std::vector<std::size_t> selected;
    if (args.empty()) {
        selected.resize(selection.count);
        for (std::size_t i = 0; i < selection.count; ++i)
            selected[i] = i;
        return selected;
    }
    // One flag per entry drops repeats while keeping the order of the arguments: "2 1 2" over
    // three entries gives indexes 1, 0.
    std::vector<bool> taken(selection.count, false);
    auto add = [&](std::size_t i) {
        if (!taken[i]) {
            taken[i] = true;
            selected.push_back(i);
        }
    };
    // Names to match, made once and only when some argument is a name.
    std::vector<std::string> names;
    // Runs parallel to names: index i is the same entry in both, and a null entry gets an empty
    // name to keep them in step.
    std::vector<const ArchiveEntry*> named;
    bool names_made = false;
    auto make_names = [&] {
        if (names_made)
            return;
        names_made = true;
        names.reserve(selection.count);
        named.reserve(selection.count);
        for (std::size_t i = 0; i < selection.count; ++i) {
            const ArchiveEntry* entry = selection.named_entry(i);
            named.push_back(entry);
            names.push_back(entry ? ListedName(*entry) : std::string());
        }
    };
    for (const std::string& arg : args) {
        if (is_decimal(arg)) {
            if (const std::optional<std::size_t> i = selection.by_number(entry_number(arg))) {
                add(*i);
                continue;
            }
        }
        // A decimal argument that by_number does not know gets here too, so an entry named "0815"
        // in a small archive can still be chosen by its name.
        make_names();
        bool wildcards = false;
        const std::vector<std::size_t> matches = MatchEntryNames(named, names, arg, wildcards);
        for (const std::size_t i : matches)
            add(i);
        // The first argument without a match ends the whole selection. With five entries, "12"
        // reports "no entry number 12" and "*.VSP" reports "no entry matches *.VSP".
        if (matches.empty())
            throw selection.nothing_selected(is_decimal(arg) ? selection.number_words
                                             : wildcards     ? "matches"
                                                             : "named",
                                             arg);
    }
    return selected;
}

// The result holds pointers to entries and not copies, so the archive must outlive it.
std::vector<const ArchiveEntry*> SelectEntries(const TUnAld& archive,
                                               const std::vector<std::string>& args) {
    const std::vector<ArchiveEntry>& entries = archive.Entries();
    const std::int64_t count = static_cast<std::int64_t>(entries.size());
    EntrySelection selection;
    selection.count = entries.size();
    selection.by_number = [&](std::int64_t number) -> std::optional<std::size_t> {
        // Numbers start at 1 and indexes at 0: with five entries, 5 gives index 4, while 0 and 6
        // give none.
        if (number < 1 || number > count)
            return std::nullopt;
        return static_cast<std::size_t>(number - 1);
    };
    selection.named_entry = [&](std::size_t i) { return &entries[i]; };
    selection.number_words = "number";
    selection.nothing_selected = [&](std::string_view how, const std::string& arg) {
        return CommandFailure(kExitUsage,
                              Error(fmt::format("no entry {} {} (the archive holds {} {})", how,
                                                arg, count, count == 1 ? "entry" : "entries"),
                                    archive.FileName()));
    };
    std::vector<const ArchiveEntry*> selected;
    for (const std::size_t i : SelectIndexes(selection, args))
        selected.push_back(&entries[i]);
    return selected;
}

// The two spans must have the same length. Whole names are tried first, so an entry whose name
// contains "[" or "*" can be chosen by typing that name.
std::vector<std::size_t> MatchEntryNames(std::span<const ArchiveEntry* const> entries,
                                         std::span<const std::string> names, const std::string& arg,
                                         bool& wildcards) {
    std::vector<std::size_t> matches;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] && !names[i].empty() && equal_ignoring_ascii_case(names[i], arg))
            matches.push_back(i);
    }
    // A first answer from the characters alone, which stands when a name equals the argument or
    // the argument has no code-page-932 form; otherwise the pattern's own answer replaces it.
    wildcards = arg.find_first_of("*?[") != std::string::npos;
    if (!matches.empty())
        return matches;
    // No name is the argument itself: it is a pattern over the names' code-page-932 bytes. One
    // with no code-page-932 form matches nothing.
    if (const std::optional<std::string> cp932 = Utf8ToCp932(arg)) {
        const NamePattern pattern(*cp932);
        wildcards = pattern.HasWildcards();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Compares the stored bytes, not the listed text used above. Without the empty-name
            // test, "*" could select entries that have no name.
            if (entries[i] && !names[i].empty() && pattern.Matches(entries[i]->name))
                matches.push_back(i);
        }
    }
    return matches;
}

// CommandFailure is itself a std::exception, so its handler must come first; otherwise its own
// code, such as 2, would be lost and 1 returned.
int RunGuarded(const std::function<int()>& command) {
    try {
        return command();
    } catch (const CommandFailure& e) {
        PrintError(e.what());
        return e.code();
    } catch (const std::exception& e) {
        PrintError(e.what());
        return kExitFailed;
    }
}

namespace {

// Set once the reader of stdout has gone; nothing is written after that.
bool stdout_closed = false;

// A failed write to stdout: a reader that has gone ends the output quietly, anything else is
// the command's failure.
void stdout_failed(int error) {
    // EPIPE is seen here only where SIGPIPE is ignored, blocked or handled; by default that signal
    // ends the process before the write returns.
    if (error == EPIPE) {
        stdout_closed = true;
        return;
    }
    throw CommandFailure(kExitFailed,
                         fmt::format("cannot write to standard output: {}", std::strerror(error)));
}

} // namespace

void WriteStdout(std::string_view bytes) {
    // An empty view may carry a null pointer, as data() of an empty vector can, so it does not
    // reach fwrite.
    if (stdout_closed || bytes.empty())
        return;
    // stdio buffers, so success here need not mean that the bytes have arrived; errno is read at
    // once, before another call can change it.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        stdout_failed(errno);
}

void FlushStdout() {
    // After the reader has gone the flush is skipped, so the bytes still buffered raise no new
    // error here.
    if (!stdout_closed && std::fflush(stdout) != 0)
        stdout_failed(errno);
}

// Sets no limit on the distance: with candidates given, even a quite unlike word gets an answer,
// and the caller has to judge whether it is worth showing.
std::string ClosestWord(std::string_view word, const std::vector<std::string>& candidates) {
    const auto same = [](char a, char b) { return equal_ignoring_ascii_case({&a, 1}, {&b, 1}); };
    // Optimal string alignment distance over three rows of the table.
    std::vector<std::size_t> before(word.size() + 1), last(word.size() + 1), row(word.size() + 1);
    std::string best;
    std::size_t best_distance = 0;
    for (const std::string& candidate : candidates) {
        // Turning i letters into nothing takes i steps. The other rows need no reset, because
        // before is read only from j = 2 on, when the swaps have filled it.
        for (std::size_t i = 0; i <= word.size(); ++i)
            last[i] = i;
        for (std::size_t j = 1; j <= candidate.size(); ++j) {
            row[0] = j;
            for (std::size_t i = 1; i <= word.size(); ++i) {
                const std::size_t change = same(word[i - 1], candidate[j - 1]) ? 0 : 1;
                // The three ways are adding the candidate's letter, dropping the word's letter,
                // and keeping or changing one.
                row[i] = std::min({last[i] + 1, row[i - 1] + 1, last[i - 1] + change});
                // Two swapped neighbours cost one step: for "chekc" against "check", i = j = 5
                // takes before[3] + 1 = 0 + 1 = 1, where two changes would cost 2.
                if (i > 1 && j > 1 && same(word[i - 1], candidate[j - 2]) &&
                    same(word[i - 2], candidate[j - 1]))
                    row[i] = std::min(row[i], before[i - 2] + 1);
            }
            // The two swaps move the rows up by one without copying; the oldest becomes row and is
            // overwritten next time.
            std::swap(before, last);
            std::swap(last, row);
        }
        // After the swaps the finished row is last. An empty candidate skips the loop and leaves
        // the length of word here.
        const std::size_t distance = last[word.size()];
        // Strictly less, so the earlier of two equally near candidates stays.
        if (best.empty() || distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

} // namespace tessaly::cli
