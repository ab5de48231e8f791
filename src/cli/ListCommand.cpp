// tessaly-cli list ARCHIVE... [--set] [--json]
#include "base/Error.h"
#include "cli/ArchiveArguments.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <fmt/format.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace tessaly::cli {
namespace {

// Filled by the parser and read by RunList. An empty `kind` means that --kind was not given.
struct ListOptions {
    std::vector<std::string> archives;
    bool json = false;
    bool set = false;
    std::string kind; // --kind
};

// The "type" of the JSON listing.
const char* TypeName(EntryType type) {
    // There is no default label; `Other`, and a value outside the enumeration, reach the return
    // below the switch.
    switch (type) {
    case EntryType::Pms:
        return "pms";
    case EntryType::Vsp:
        return "vsp";
    case EntryType::Qnt:
        return "qnt";
    case EntryType::Sco:
        return "sco";
    case EntryType::Wav:
        return "wav";
    case EntryType::Other:
        break;
    }
    return "other";
}

using Json = nlohmann::ordered_json;

// The fields every JSON entry has: the number ENTRY takes, then where the entry stands.
Json Placement(std::int32_t index, int volume, std::int32_t slot, std::int32_t link) {
    // A link of zero or less stands for no link and becomes null: link 7 gives 7, link 0 gives
    // null.
    return {{"index", index},
            {"volume", volume},
            {"slot", slot},
            {"link", link > 0 ? Json(link) : Json(nullptr)}};
}

void AddEntryFields(Json& item, const ArchiveEntry& entry, ArchiveLayout layout) {
    // The JSON type keeps the order of insertion, so the order of these assignments is the order
    // of the keys in the output.
    item["name"] = ListedName(entry);
    item["size"] = entry.data_size;
    item["data_offset"] = entry.data_offset;
    item["type"] = TypeName(entry.type);
    // DAT entries get no timestamp key at all, in place of an empty one.
    if (layout == ArchiveLayout::Ald)
        item["timestamp"] = FileTimeText(entry.time_stamp);
}

// A volume on its own, numbered by pointer slot.
int ListVolume(const SetVolume& volume, bool json, std::string& text, Json& array) {
    int code = kExitOk;
    // The layout is optional and is taken without a test, so the volume passed in must have one.
    const ArchiveLayout layout = *volume.archive.Layout();
    for (const ArchiveEntry& entry : volume.archive.Entries()) {
        // A damaged entry is reported and skipped; the rest are still listed, and the exit code
        // keeps the failure.
        if (entry.error) {
            PrintError(entry.error->what());
            code = kExitFailed;
            continue;
        }
        if (json) {
            // Today's fields first, then where the entry stands.
            Json item = {{"index", entry.number}};
            AddEntryFields(item, entry, layout);
            // Entry numbers start at 1 and the link table at 0, so entry 1 reads link_of_slot[0].
            const std::int32_t link = volume.link_of_slot[entry.number - 1u];
            item["volume"] = volume.number;
            item["slot"] = entry.number;
            item["link"] = link > 0 ? Json(link) : Json(nullptr);
            array.push_back(std::move(item));
        } else {
            // Three columns here, against four or five from ListSet: the volume and link number
            // are told only in the JSON.
            text += fmt::format("{}\t{}\t{}\n", entry.number, entry.data_size, ListedName(entry));
        }
    }
    return code;
}

// The volumes of a set, numbered by link number.
int ListSet(const ArchiveSet& set, bool json, std::string& text, Json& array) {
    int code = kExitOk;
    // Decides whether the text lines have a time stamp column, in both branches below.
    const bool ald = set.Layout() == ArchiveLayout::Ald;
    for (const SetEntry& entry : set.Entries()) {
        // `entry.entry` can be empty, so it is tested before its error is read. An entry with an
        // error is dropped here, before the missing test, and gets no line.
        if (entry.entry && entry.entry->error) {
            PrintError(entry.entry->error->what());
            code = kExitFailed;
            continue;
        }
        if (entry.IsMissing()) {
            // Unlike a damaged entry, a missing one is still listed, so the gap in the link
            // numbers stays visible; the run counts as failed all the same.
            code = kExitFailed;
            if (json) {
                Json item = Placement(entry.link, entry.volume, entry.slot, entry.link);
                item["missing"] = true;
                array.push_back(std::move(item));
            } else {
                // Dashes fill the columns a missing entry has no value for, so the column count
                // matches the other lines. Link 7 in volume 2 gives 7, 2, -, -, (missing) for ALD
                // and 7, 2, -, (missing) for DAT.
                text += fmt::format("{}\t{}\t{}-\t(missing)\n", entry.link, entry.volume,
                                    ald ? "-\t" : "");
            }
            continue;
        }
        if (json) {
            Json item = Placement(entry.link, entry.volume, entry.slot, entry.link);
            // The checks above have passed by now; this dereference and those of the text branch
            // rely on them.
            AddEntryFields(item, *entry.entry, set.Layout());
            array.push_back(std::move(item));
        } else {
            // The stamp carries its own tab, so a DAT line has no empty column in its place.
            const std::string stamp =
                ald ? FileTimeText(entry.entry->time_stamp) + '\t' : std::string();
            text += fmt::format("{}\t{}\t{}{}\t{}\n", entry.link, entry.volume, stamp,
                                entry.entry->data_size, ListedName(*entry.entry));
        }
    }
    return code;
}

int RunList(const ListOptions& options) {
    // Each group is opened and listed as one set; the loop below handles them one at a time.
    const std::vector<std::vector<std::filesystem::path>> groups =
        ArchiveGroups(options.archives, options.set);
    int code = kExitOk;
    Json all = Json::array();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // An error while opening is not caught here and ends the whole run. In text mode the
        // groups before it have been handed to WriteStdout by then; in JSON mode nothing has, as
        // the array is written after the loop.
        const ArchiveSet set = OpenArchiveSet(groups[g], options.kind);
        ReportSetProblems(set, options.set);
        std::string text;
        // Several groups: each under a heading line, a blank line between them.
        if (groups.size() > 1 && !options.json)
            text = fmt::format("{}{}:\n", g > 0 ? "\n" : "", GroupName(set));
        Json array = Json::array();
        // The count of opened volumes picks the numbering: a single volume is listed by slot
        // number, several by link number. The same entry can therefore have another number when
        // its sister volumes are given too.
        const int listed = set.Volumes().size() == 1
                               ? ListVolume(set.Volumes().front(), options.json, text, array)
                               : ListSet(set, options.json, text, array);
        // The larger code is kept, so a later group that lists well does not hide an earlier
        // failure.
        code = std::max(code, listed);
        // The shape of the JSON depends on the number of groups: several give one object per group
        // with its archive paths, a single one gives the bare array of entries.
        if (options.json && groups.size() > 1) {
            Json archives = Json::array();
            for (const SetVolume& volume : set.Volumes())
                archives.push_back(volume.path.string());
            all.push_back({{"archives", std::move(archives)}, {"entries", std::move(array)}});
        } else if (options.json) {
            all = std::move(array);
        }
        // In JSON mode nothing was added to `text`, so this writes an empty string.
        WriteStdout(text);
    }
    if (options.json)
        WriteStdout(JsonText(all));
    FlushStdout();
    return code;
}

} // namespace

void AddListCommand(CLI::App& app, int& exit_code) {
    // The callback holds a share of the options, as it runs after this function has returned.
    // `exit_code` is held by reference and must outlive the parse.
    auto options = std::make_shared<ListOptions>();
    CLI::App* command = app.add_subcommand(
        "list", "Print one line per entry: number, size in bytes and name, separated by tabs. "
                "The volumes of one set (…A.ALD, …B.ALD; ACG.DAT, BCG.DAT) given together are "
                "listed as one, by link number: link number, volume, time stamp (ALD), size "
                "and name. Several archives are listed one after another, each under a heading "
                "line.");
    command->add_option("ARCHIVE", options->archives, "The .ALD or .DAT archives")->required();
    command->add_flag("--set", options->set,
                      "Add every volume of the same set found beside an archive given");
    AddKindOption(*command, options->kind);
    command->add_flag("--json", options->json,
                      "Print one JSON array of {index, name, size, data_offset, type, volume, "
                      "slot, link, timestamp (ALD)}; for several archives an array of "
                      "{archives, entries}");
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunList(*options); }); });
}

} // namespace tessaly::cli
