#pragma once

#include "archive/EntryType.h"
#include "base/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaly {

// One entry of an archive's index, as the reader found it when the archive was opened.
struct ArchiveEntry {
    std::int32_t number = 0; // 1 ... Count; 0 for no entry
    std::string name;        // code-page-932 bytes; made up for a DAT ("CG0001.VSP")
    std::string ext;         // the name's extension, dot included; empty when it has none
    EntryType type = EntryType::Other;
    std::int64_t start = 0;       // where the entry starts: its header in an ALD, its data in a DAT
    std::int64_t data_offset = 0; // where its data starts
    std::int64_t data_size = 0;   // as recorded; negative or past the file in a damaged archive
    // The ALD header's fields: its length as recorded and the Windows FILETIME time stamp; 0 in
    // a DAT.
    std::uint32_t header_size = 0;
    std::uint64_t time_stamp = 0;
    // Set when the entry's header is cut short by the end of the file: then only `number` and
    // `start` hold, and selecting or reading the entry raises this error.
    std::optional<Error> error;

    // "entry K (NAME)" for messages, the name as UTF-8 with %XX for what does not convert.
    std::string Label() const;
};

} // namespace tessaly
