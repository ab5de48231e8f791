#pragma once

#include "base/OutputFile.h"
#include "picture/RecordedPicture.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tessaly {

// What `ExtractEntry` did with an entry.
enum class ExtractOutcome {
    Written,        // the output file was written
    Skipped,        // an output file existed and the question said No
    Cancelled,      // an output file existed and the question said Cancel (or was closed)
    Refused,        // the entry's name would place the file outside the folder, or is empty
    NotDecodable,   // the picture could not be converted; nothing was written
    NoFolder,       // the output folder is no existing folder; nothing was written
    NoEntry,        // no entry has that number
    IsTheArchive,   // the file at the output name is the archive being read; it is kept
    WrittenEarlier, // the file at the output name was written by an earlier entry of the run
};

// What is wrong with an entry that is written all the same: its output holds what could be
// read, and the rest as the damage says.
enum class EntryDamage {
    None,
    PictureCutShort, // the picture's data ends early: decoded up to there, the rest black
    DataCutShort,    // the entry runs past the end of the archive: the rest reads as zeros
    HeaderCutShort,  // its header runs past the end of the archive: the name may be cut short
                     // and the data reads as zeros
};

// What a manifest records of a written entry, taken from the bytes as they passed through on
// their way to the file: nothing is read again for it.
struct EntryRecord {
    std::string sha256;      // of the entry's bytes
    std::string file_sha256; // of the file as written
    // A picture written as a picture file: the header fields it is written back with.
    std::optional<RecordedPicture> picture;
};

struct ExtractResult {
    ExtractOutcome outcome = ExtractOutcome::NoEntry;
    std::filesystem::path path;             // the output file, when the name was accepted
    EntryDamage damage = EntryDamage::None; // Written: what is wrong with what was written
    std::int32_t earlier_entry = 0;         // WrittenEarlier: the entry that wrote the file
    std::optional<EntryRecord> record = {}; // Written, when the options ask for it
};

// An entry whose output is made but not yet in place (TUnAld::PrepareEntry).
struct PreparedEntry {
    enum class State {
        Decided,   // `result` or `error` holds whatever has the output name
        Ready,     // `file` holds the output, to be put in place at `result.path`
        Taken,     // something had the output name before any work; nothing was read
        Unwritten, // `result` or `error` came about while the name was free; they hold while it
                   // still is
    };
    std::int32_t entry = 0;
    State state = State::Decided;
    ExtractResult result;
    std::exception_ptr error; // the entry failed with this
    std::unique_ptr<OutputFile> file;
    bool replace = false; // what has the name is replaced: the question said Yes
};

// What finishing a prepared entry came to (TUnAld::FinishEntry).
struct FinishedEntry {
    ExtractResult result;
    std::exception_ptr error; // the entry failed with this
    bool redo = false;        // to be prepared again and finished then
    bool replace = false;     // redo: replacing what has the name (the question said Yes)
};

} // namespace tessaly
