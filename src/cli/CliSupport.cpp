#include "cli/CliSupport.h"

#include "base/Error.h"
#include "text/Cp932.h"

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

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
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
    if (!std::filesystem::is_directory(path))
        throw CommandFailure(kExitFailed, folder,
                             fmt::format("cannot create the output folder: {}",
                                         ec ? ec.message() : "a file is in the way"));
    return path;
}

std::string MissingFolderReason(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(folder, ec))
               ? "the output folder is a dangling symbolic link"
               : "the output folder is gone";
}

namespace {

struct FoundPlugIn {
    std::filesystem::path path; // empty for none
    bool in_program_folder = false;
};

FoundPlugIn FindPlugIn(const char* name, const PluginChoice& choice) {
    if (choice.no_plugins)
        return {};
    // The program's own folders first, then the one given.
    std::vector<std::pair<std::filesystem::path, bool>> folders;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        folders.emplace_back(self.parent_path(), true);
        folders.emplace_back((self.parent_path() / "../lib/tessaly/plugins").lexically_normal(),
                             true);
    }
    if (!choice.plugin_dir.empty())
        folders.emplace_back(std::filesystem::absolute(choice.plugin_dir, ec), false);
    for (const auto& [folder, own] : folders) {
        std::filesystem::path path = folder / name;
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
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return "out of memory";
    return e.what();
}

TUnAld OpenArchive(const std::filesystem::path& path) {
    if (!AldKindOf(path))
        throw CommandFailure(kExitUsage, path.string(),
                             "not an archive: the name must end in .ALD, or in .DAT with CG or "
                             "DISK in it");
    try {
        return TUnAld(path, EntryLimit::None);
    } catch (const Error& e) {
        throw CommandFailure(kExitUsage, e.WithFile(path));
    }
}

std::string ListedName(const ArchiveEntry& entry) {
    return Cp932ToEscapedUtf8(entry.name);
}

std::vector<const ArchiveEntry*> SelectEntries(const TUnAld& archive,
                                               const std::vector<std::string>& args) {
    const std::vector<ArchiveEntry>& entries = archive.Entries();
    std::vector<const ArchiveEntry*> selected;
    if (args.empty()) {
        selected.reserve(entries.size());
        for (const ArchiveEntry& entry : entries)
            selected.push_back(&entry);
        return selected;
    }
    // Listed names, made once and only when some argument is a name.
    std::vector<std::string> names;
    auto make_names = [&] {
        if (!names.empty())
            return;
        names.reserve(entries.size());
        for (const ArchiveEntry& entry : entries)
            names.push_back(ListedName(entry));
    };
    auto add = [&](const ArchiveEntry& entry) {
        if (std::find(selected.begin(), selected.end(), &entry) == selected.end())
            selected.push_back(&entry);
    };
    const std::int64_t count = static_cast<std::int64_t>(entries.size());
    for (const std::string& arg : args) {
        const std::int64_t number = entry_number(arg);
        if (number >= 1 && number <= count) {
            add(entries[static_cast<std::size_t>(number - 1)]);
            continue;
        }
        make_names();
        bool matched = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!names[i].empty() && equal_ignoring_ascii_case(names[i], arg)) {
                add(entries[i]);
                matched = true;
            }
        }
        if (!matched)
            throw CommandFailure(
                kExitUsage, Error(fmt::format("no entry {} {} (the archive holds {} entries)",
                                              is_decimal(arg) ? "number" : "named", arg, count),
                                  archive.FileName()));
    }
    return selected;
}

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

void WriteStdout(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        throw CommandFailure(
            kExitFailed, fmt::format("cannot write to standard output: {}", std::strerror(errno)));
}

void FlushStdout() {
    if (std::fflush(stdout) != 0)
        throw CommandFailure(
            kExitFailed, fmt::format("cannot write to standard output: {}", std::strerror(errno)));
}

} // namespace tessaly::cli
