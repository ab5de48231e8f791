#pragma once

#include "archive/ArchiveReader.h"
#include "picture/RecordedPicture.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// How an entry's extracted file was made from its bytes.
enum class EntryConversion {
    Raw,  // the bytes unchanged
    Bmp,  // a picture written as BMP
    Png,  // a picture written as PNG
    Text, // a scenario file written as text
};

const char* ConversionName(EntryConversion conversion);

// One volume of the set the manifest describes.
struct ManifestVolume {
    std::int32_t number = 0;    // the link tables' volume number (1 for the A volume)
    std::filesystem::path file; // the original volume file; relative paths are to the manifest
};

// One entry: where the link tables put it, what it was, and the file it was extracted to.
struct ManifestEntry {
    std::int32_t link = 0;   // its link number, from 1
    std::int32_t volume = 0; // the volume it lives in
    std::int32_t slot = 0;   // its pointer slot in the original volume; 0 for an added entry
    std::string name;        // code-page-932 bytes (a DAT's made name)
    // The ALD header's time stamp (Windows FILETIME) and length; no time stamp in a DAT, and
    // none for an added ALD entry (it takes its file's modification time).
    std::optional<std::uint64_t> filetime;
    std::uint32_t header_length = 0;
    std::filesystem::path file; // the extracted file, relative to the manifest's folder
    EntryConversion conversion = EntryConversion::Raw;
    std::optional<RecordedPicture> picture; // for pictures written as BMP or PNG
    std::string sha256;                     // of the original entry bytes; empty for an added entry
    std::string file_sha256; // of the extracted file as written; empty for an added entry
    std::size_t place = 0;   // its place in the manifest's list, from 1 (for messages)

    // "link N (NAME)", or "entry K of the list" while the link number is unknown.
    std::string Label() const;
};

// What `extract --manifest` writes and `pack --manifest` reads back.
struct ExtractManifest {
    TAldKind kind = akAld;
    std::vector<ManifestVolume> volumes;
    std::vector<ManifestEntry> entries; // in link order
};

// The manifest as UTF-8 JSON text.
std::string ManifestJson(const ExtractManifest& manifest);

// Reads a manifest and checks every record: an unknown kind, a missing or malformed field, a
// link number used twice, a volume that is not in the set, a name without a code-page-932 form,
// a picture without the fields it is written back with, each raise `Error` naming the manifest
// file, the record (its link number, or its place in the list) and the field. The entries come
// back in link order.
ExtractManifest ParseManifest(std::string_view json, const std::filesystem::path& manifest_path);

// A Windows FILETIME as UTC text, "1999-08-07T06:05:04Z" with the 100 ns digits after a point
// when there are any; and back, no value for text of another form.
std::string FileTimeText(std::uint64_t filetime);
std::optional<std::uint64_t> ParseFileTimeText(std::string_view text);

} // namespace tessaly

namespace tessaly {

// The record of an entry that was extracted to `result.path` with `ExtractOptions::record`:
// its place in the set, its header fields, its picture fields (for a converted picture), its
// file in `folder_in_manifest` (the folder it was written to as `PathForManifest` gives it) and
// the SHA-256 of the entry's bytes and of the file written, all as the extraction took them on
// the way. A result without its `record` raises `Error`.
ManifestEntry RecordExtracted(const TUnAld& archive, const ArchiveEntry& entry,
                              const ExtractResult& result, std::int32_t volume, std::int32_t link,
                              const std::filesystem::path& folder_in_manifest);

// A path as the manifest in `manifest_folder` records it: relative to that folder where it
// can be, else absolute.
std::filesystem::path PathForManifest(const std::filesystem::path& path,
                                      const std::filesystem::path& manifest_folder);

} // namespace tessaly
