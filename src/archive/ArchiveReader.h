#pragma once

#include "base/Bitmap.h"
#include "base/ReadOnlyFile.h"
#include "pluginhost/PluginHost.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

// The three archive layouts. `.ALD` slots are 3 bytes wide, the `.DAT` ones 2.
enum TAldKind : std::uint8_t { akAld = 0, akCgDat = 1, akDiskDat = 2 };

// The kind told by a file name, case ignored: the extension ".ALD"; or ".DAT" with "CG" (tested
// first) or "DISK" anywhere in the last path component. No value for any other name.
std::optional<TAldKind> AldKindOf(const std::filesystem::path& file_name);

// The answers of the question asked before an existing file is overwritten.
enum class OverwriteAnswer : int { NoFile = 0, Yes = 1, No = 2, Cancel = 3 };

// What `ExtractEntry` did with an entry.
enum class ExtractOutcome {
    Written,      // the output file was written
    Skipped,      // an output file existed and the question said No
    Cancelled,    // an output file existed and the question said Cancel (or was closed)
    Refused,      // the entry's name would place the file outside the folder, or is empty
    NotDecodable, // the picture could not be converted; nothing was written
    NoFolder,     // the output folder is no existing folder; nothing was written
    NoEntry,      // no entry has that number
};

struct ExtractResult {
    ExtractOutcome outcome = ExtractOutcome::NoEntry;
    std::filesystem::path path; // the output file, when the name was accepted
};

// How scenario text files are written.
enum class TextEncoding {
    Cp932Crlf, // the decoder's code-page-932 bytes, each line ended by CR LF
    Utf8Lf,    // UTF-8 (U+FFFD for what does not convert), each line ended by LF
};

// The file format converted pictures are written in.
enum class ImageFileFormat {
    Bmp, // ".BMP", the pictures' own depth
    Png, // ".PNG", palette pictures keeping their indexes
};

// Decodes a picture through the image plug-in file at `plugin_path` (VSP pictures and 16-bit
// PMS); true when the plug-in produced the picture in `bitmap`.
using PluginImageDecoder = std::function<bool(const std::filesystem::path& plugin_path,
                                              std::span<const std::uint8_t> data, Bitmap& bitmap)>;

// Asked before an existing output file is replaced; gets the file's full path.
using OverwriteQuestion = std::function<OverwriteAnswer(const std::filesystem::path& path)>;

// The reader of one `.ALD` or `.DAT` archive. It keeps only the entry count and the current
// entry: every `SelectEntry` reads the pointer slots and header it needs from the file again.
// Reads past the end of the file give zeros; system failures raise `Error`.
class TUnAld {
public:
    static constexpr std::int32_t kMaxCount = 2999;
    static constexpr std::size_t kMaxNameField = 257;

    // No archive open; `Reopen` opens one.
    TUnAld() = default;
    // Opens the archive and selects entry 1. A name that is no archive kind opens with no
    // entries; a first entry whose header is cut short leaves no entry current.
    explicit TUnAld(const std::filesystem::path& file_name);

    // Closes the current archive and opens another; when the open fails the object stays closed
    // with no entries, and the error passes to the caller.
    void Reopen(const std::filesystem::path& file_name);

    bool IsOpen() const { return file_.is_open(); }
    const std::filesystem::path& FileName() const { return file_name_; }
    std::optional<TAldKind> Kind() const { return kind_; }
    std::uint8_t SlotWidth() const { return slot_width_; }
    std::int64_t TableEnd() const { return table_end_; }
    std::int32_t Count() const { return count_; }
    // True when counting stopped at the limit of `kMaxCount` entries, so more may follow.
    bool CountLimited() const { return count_limited_; }

    // The current entry; `Index` is 0 when there is none.
    std::int32_t Index() const { return index_; }
    const std::string& EntryName() const { return entry_name_; } // code-page-932 bytes
    const std::string& EntryExt() const { return entry_ext_; }
    std::int64_t DataOffset() const { return data_offset_; }
    std::int64_t DataSize() const { return data_size_; }

    // "ARCHIVE: entry K (NAME)" of the current entry for messages, the name as UTF-8 with %XX
    // for what does not convert.
    std::string EntryLabel() const;

    // The byte offset that slot k names; 0 when no archive is open.
    std::int64_t SlotOffset(std::int64_t k) const;
    // Makes entry k current; does nothing unless 1 <= k <= Count. An `.ALD` header cut short by
    // the end of the file raises `Error` and leaves the current entry as it was.
    void SelectEntry(std::int32_t k);

    // The current entry's data, `DataSize` bytes; what lies past the end of the file reads as
    // zeros. A negative size, or one larger than the archive file, raises `Error`.
    std::vector<std::uint8_t> ReadEntry() const;

    // Writes the data unchanged to folder / the entry's name, replacing any file there; true.
    bool ExtractRaw(const std::filesystem::path& folder) const;
    // 0 when nothing exists at the path; otherwise the answer of `OnConfirmOverwrite` (No when
    // none is set).
    OverwriteAnswer ConfirmOverwrite(const std::filesystem::path& path) const;
    // Decodes a ".PMS" or ".VSP" entry; true when `bitmap` holds the picture. 8-bit PMS data is
    // decoded here; VSP and 16-bit PMS go through `PluginDecoder` when a plug-in file exists.
    bool LoadImage(Bitmap& bitmap, const std::filesystem::path& plugin_path) const;
    // Decodes as `LoadImage` and writes the picture as a BMP file named with ".BMP"; false, and
    // nothing written, when it cannot be decoded.
    bool ExtractAsBmp(const std::filesystem::path& folder,
                      const std::filesystem::path& plugin_path) const;
    // The same, writing a PNG file named with ".PNG".
    bool ExtractAsPng(const std::filesystem::path& folder,
                      const std::filesystem::path& plugin_path) const;
    // For an ".SCO" entry, replaces `lines` with its decoded text; any other entry leaves them.
    void LoadScenarioText(std::vector<std::string>& lines) const;
    // For an ".SCO" entry, writes its text to a file named with ".TXT" and is true; any other
    // entry writes nothing and is false.
    bool ExtractAsText(const std::filesystem::path& folder,
                       TextEncoding encoding = TextEncoding::Cp932Crlf) const;

    // Selects entry k and extracts it into the folder, converted where its extension and the
    // choices say so, after asking before it replaces a file. Read and write failures raise
    // `Error`; everything else is reported in the result.
    ExtractResult ExtractEntry(std::int32_t k, const std::filesystem::path& folder, bool pms_to_bmp,
                               bool vsp_to_bmp, bool sco_to_txt,
                               const std::filesystem::path& vsp_plugin,
                               const std::filesystem::path& pms_plugin,
                               TextEncoding text_encoding = TextEncoding::Cp932Crlf,
                               ImageFileFormat image_format = ImageFileFormat::Bmp);

    // The question asked before an existing file is replaced.
    OverwriteQuestion OnConfirmOverwrite;
    // Where the image plug-in host decodes what the built-in decoder does not: by default a
    // host that loads the plug-in file for this one picture and unloads it again. Unset means
    // no plug-in is available.
    PluginImageDecoder PluginDecoder = DecodeWithPlugIn;

private:
    void Open(const std::filesystem::path& file_name);
    void Close();
    void CountEntries();
    // The output path folder / name, or no value when the name is refused.
    std::optional<std::filesystem::path> OutputPath(const std::filesystem::path& folder,
                                                    const std::string& cp932_name) const;
    std::filesystem::path CheckedOutputPath(const std::filesystem::path& folder,
                                            const std::string& cp932_name) const;

    ReadOnlyFile file_;
    std::filesystem::path file_name_;
    std::optional<TAldKind> kind_;
    std::uint8_t slot_width_ = 0;
    std::int64_t table_end_ = 0;
    std::int32_t count_ = 0;
    bool count_limited_ = false;

    std::int32_t index_ = 0;
    std::string entry_name_;
    std::string entry_ext_;
    std::int64_t data_offset_ = 0;
    std::int64_t data_size_ = 0;
};

} // namespace tessaly
