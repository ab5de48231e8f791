#pragma once

#include "archive/ArchiveEntry.h"
#include "archive/ArchiveLayout.h"
#include "archive/EntryType.h"
#include "archive/ExtractRun.h"
#include "archive/LinkTable.h"
#include "archive/PreparedEntry.h"
#include "base/Bitmap.h"
#include "base/ByteSource.h"
#include "base/FileIdentity.h"
#include "picture/DecodeStatus.h"
#include "picture/png/PngFile.h"
#include "pluginhost/InProcessPlugIn.h"
#include "pluginhost/PluginHost.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaly {

class Sha256;

// The three archive layouts. `.ALD` slots are 3 bytes wide, the `.DAT` ones 2.
enum TAldKind : std::uint8_t { akAld = 0, akCgDat = 1, akDiskDat = 2 };

// The kind told by a file name, case ignored: the extension ".ALD"; or ".DAT" with "CG" (tested
// first) or "DISK" anywhere in the last path component. No value for any other name.
std::optional<TAldKind> AldKindOf(const std::filesystem::path& file_name);

// How many entries opening an archive lists. The design's cursor lists at most
// `kMaxListedEntries` (and says when it stopped there); the command line lists every entry that
// the pointer table holds before the link table's sector.
enum class EntryLimit { Design, None };

// The answers of the question asked before an existing file is overwritten.
enum class OverwriteAnswer : int { NoFile = 0, Yes = 1, No = 2, Cancel = 3 };

// The damage told in words, for messages ("the data ends early; the rest is black"); empty for
// `None`.
const char* DamageReason(EntryDamage damage);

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

// What `ExtractEntry` converts, and how. Everything off writes every entry unchanged.
struct ExtractOptions {
    bool pms_to_bmp = false;            // ".PMS" pictures as picture files
    bool vsp_to_bmp = false;            // ".VSP" pictures as picture files
    bool sco_to_txt = false;            // ".SCO" scenario files as text
    bool qnt_to_bmp = false;            // ".QNT" pictures as picture files
    std::filesystem::path vsp_plugin{}; // the image plug-in file for VSP pictures, if any
    std::filesystem::path pms_plugin{}; // the one for 16-bit PMS pictures, if any
    std::filesystem::path qnt_plugin{}; // the one for QNT pictures, if any
    TextEncoding text_encoding = TextEncoding::Cp932Crlf;
    ImageFileFormat image_format = ImageFileFormat::Bmp;
    int png_level = kDefaultPngLevel; // the zlib level of PNG files, 0 ... 9 (smallest)
    // Each written entry's result carries its `EntryRecord`, for a manifest.
    bool record = false;
};

// Decodes a picture through the image plug-in file at `plugin_path` (VSP, QNT and 16-bit PMS
// pictures) into `bitmap`: Refused when the plug-in did not produce it, Damaged when it tells
// that the data ended early.
using PluginImageDecoder = std::function<DecodeStatus(
    const std::filesystem::path& plugin_path, std::span<const std::uint8_t> data, Bitmap& bitmap)>;

// A plug-in file of the project's own that the program decodes for itself, in-process, as
// that plug-in would: no library is loaded for its pictures.
struct InProcessPlugIn {
    std::filesystem::path file; // the plug-in file, as the options name it
    const OwnPlugIn* plugin = nullptr;
};

// Asked before an existing output file is replaced; gets the file's full path.
using OverwriteQuestion = std::function<OverwriteAnswer(const std::filesystem::path& path)>;

// The reader of one `.ALD` or `.DAT` archive. Opening reads the index once, the pointer table
// in one read and then each ALD entry's header, into a list of entry values; a cursor over
// that list names the current entry, which the entry operations work on. Entry data is read
// when it is asked for. Reads past the end of the archive give zeros; system failures raise
// `Error`.
class TUnAld {
public:
    static constexpr std::int32_t kMaxCount = kMaxListedEntries;
    static constexpr std::size_t kMaxNameField = kAldMaxNameField;

    // No archive open; `Reopen` opens one.
    TUnAld() = default;
    // Opens the archive file and selects entry 1. A name that is no archive kind opens with no
    // entries; a first entry whose header is cut short leaves no entry current.
    explicit TUnAld(const std::filesystem::path& file_name, EntryLimit limit = EntryLimit::Design);
    // The same, reading the file as an archive of `kind` whatever its name.
    TUnAld(const std::filesystem::path& file_name, TAldKind kind,
           EntryLimit limit = EntryLimit::Design);
    // The same over bytes from another source (memory, say): `file_name` tells the kind and
    // names the archive in messages. No source leaves the object closed.
    TUnAld(std::unique_ptr<ByteSource> source, const std::filesystem::path& file_name,
           EntryLimit limit = EntryLimit::Design);

    // Closes the current archive and opens another; when the open fails the object stays closed
    // with no entries, and the error passes to the caller.
    void Reopen(const std::filesystem::path& file_name);

    bool IsOpen() const { return source_ != nullptr; }
    const std::filesystem::path& FileName() const { return file_name_; }
    std::optional<TAldKind> Kind() const { return kind_; }
    std::uint8_t SlotWidth() const { return slot_width_; }
    std::int64_t TableEnd() const { return table_end_; }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    // True when counting stopped at the limit of `kMaxCount` entries, so more may follow.
    bool CountLimited() const { return count_limited_; }
    // The layout of an open archive's kind; no value when it is no archive.
    std::optional<ArchiveLayout> Layout() const;
    // The link table, read from the sector that slot 0 names up to where slot 1's entry starts
    // (empty records at its end dropped); empty when no archive is open. Reads past the end of
    // the file give zeros.
    std::vector<LinkRecord> ReadLinkTable() const;
    // An ALD's volume number as its footer holds it, the footer sought where the slot after the
    // last listed entry points; no value for a DAT, or when no footer is there.
    std::optional<std::uint8_t> FooterVolume() const;
    // The index read when the archive was opened: entries 1 ... Count, in order. Entries whose
    // header is cut short are in it with their `error`.
    const std::vector<ArchiveEntry>& Entries() const { return entries_; }

    // A DAT's entries have no names; they are made from their number ("CG0001.VSP"). Names
    // entry k by `number` instead, as a set numbers it by its link number; nothing for an ALD
    // or a k out of range.
    void NumberMadeName(std::int32_t k, std::int32_t number);

    // The current entry; `Index` is 0 when there is none.
    std::int32_t Index() const { return index_; }
    // Its values; an entry numbered 0, with no name, when there is none.
    const ArchiveEntry& Current() const;
    const std::string& EntryName() const { return Current().name; } // code-page-932 bytes
    const std::string& EntryExt() const { return Current().ext; }
    std::int64_t DataOffset() const { return Current().data_offset; }
    std::int64_t DataSize() const { return Current().data_size; }

    // "ARCHIVE: entry K (NAME)" of the current entry for messages, the name as UTF-8 with %XX
    // for what does not convert.
    std::string EntryLabel() const;

    // The byte offset that slot k names, as the archive holds it now; 0 when no archive is
    // open.
    std::int64_t SlotOffset(std::int64_t k) const;
    // Makes entry k current; does nothing unless 1 <= k <= Count. An `.ALD` entry whose header
    // is cut short by the end of the file raises its `Error` and leaves the current entry as it
    // was.
    void SelectEntry(std::int32_t k);

    // The current entry's data, `DataSize` bytes; what lies past the end of the file reads as
    // zeros. A negative size, or one larger than the archive file, raises `Error`.
    std::vector<std::uint8_t> ReadEntry() const;
    // The same for any entry of `Entries`, leaving the current entry as it is; an entry whose
    // header is cut short raises its error.
    std::vector<std::uint8_t> ReadEntry(const ArchiveEntry& entry) const;

    // Writes the data unchanged to folder / the entry's name, replacing any file there; true.
    bool ExtractRaw(const std::filesystem::path& folder) const;
    // 0 when nothing exists at the path; otherwise the answer of `OnConfirmOverwrite` (No when
    // none is set).
    OverwriteAnswer ConfirmOverwrite(const std::filesystem::path& path) const;
    // Decodes a ".PMS", ".VSP" or ".QNT" entry; true when `bitmap` holds the picture. 8-bit PMS
    // data of version 1 is decoded here; VSP, QNT and every other PMS go to the plug-in file:
    // decoded in-process when it is one of `InProcessPlugIns`, else through `PluginDecoder` when
    // the file exists. A picture that declares more than its data could give throws
    // tessaly::Error "too large for its data: …" naming the archive and the entry.
    bool LoadImage(Bitmap& bitmap, const std::filesystem::path& plugin_path) const;
    // The same, telling whether the picture is whole: `Refused` when `LoadImage` is false,
    // `Damaged` when the data ends early. A plug-in's picture is `Damaged` when the plug-in
    // tells so (the project's own do), else `Complete`.
    DecodeStatus DecodeImage(Bitmap& bitmap, const std::filesystem::path& plugin_path) const;
    // Decodes as `LoadImage` and writes the picture as a BMP file named with ".BMP"; false, and
    // nothing written, when it cannot be decoded.
    bool ExtractAsBmp(const std::filesystem::path& folder,
                      const std::filesystem::path& plugin_path) const;
    // The same, writing a PNG file named with ".PNG", with the display position of the
    // picture's header in an oFFs chunk when it is not 0,0.
    bool ExtractAsPng(const std::filesystem::path& folder,
                      const std::filesystem::path& plugin_path) const;
    // For an ".SCO" entry, replaces `lines` with its decoded text; any other entry leaves them.
    void LoadScenarioText(std::vector<std::string>& lines) const;
    // For an ".SCO" entry, writes its text to a file named with ".TXT" and is true; any other
    // entry writes nothing and is false.
    bool ExtractAsText(const std::filesystem::path& folder,
                       TextEncoding encoding = TextEncoding::Cp932Crlf) const;

    // Selects entry k and extracts it into the folder, converted where its type and the
    // options say so, after asking before it replaces a file. A file at the output name that is
    // the archive itself, or one that `run` wrote for an earlier entry (by any of its names), is
    // never replaced and nothing is asked; the identities are looked up only when a file has
    // the name. An entry that is damaged is written all the same, and the result names the
    // damage. Read and write failures raise `Error`; everything else is reported in the result.
    ExtractResult ExtractEntry(std::int32_t k, const std::filesystem::path& folder,
                               const ExtractOptions& options, ExtractRun& run);
    // The same for one entry on its own: a run of its own.
    ExtractResult ExtractEntry(std::int32_t k, const std::filesystem::path& folder,
                               const ExtractOptions& options);
    // What `ExtractEntry` would do with entry k, reading and converting it but writing nothing
    // and asking nothing: `Written` with its damage (and `path` the output file's name alone)
    // when it would be written, else `Refused`, `NotDecodable` or `NoEntry`. A picture that
    // `PluginDecoder` gives as whole is decoded by the program's own decoder too, for the damage
    // a plug-in may not report. Read failures raise `Error`.
    ExtractResult CheckEntry(std::int32_t k, const ExtractOptions& options);

    // The two halves of `ExtractEntry`, for many entries at once (ExtractPool.h).
    // `PrepareEntry` reads and converts entry k and writes its output under no name, or only
    // finds the output name taken (a converted entry looks first, so a picture that is not to
    // be written is never decoded; a raw one learns it when `FinishEntry` links the file in).
    // It changes nothing of this object, so threads may prepare entries at once; plug-ins are
    // called through `decoder`, which must be safe to call from those threads. `replace` says
    // that the question was answered Yes: whatever has the name is replaced.
    PreparedEntry PrepareEntry(std::int32_t k, const std::filesystem::path& folder,
                               const ExtractOptions& options, const PluginImageDecoder& decoder,
                               bool replace) const;
    // Puts a prepared entry in place; run on one thread, in entry order, it does exactly what
    // `ExtractEntry` does for each entry in turn: where a file has the name it tells the
    // archive itself and the files of `run` apart and asks `ask` (No when unset) about the
    // others. An entry whose name was taken before any work comes back with `redo` when the
    // answer is Yes: prepared again with `replace`, and finished then.
    FinishedEntry FinishEntry(PreparedEntry& prepared, ExtractRun& run,
                              const OverwriteQuestion& ask) const;

    // What the end of the archive cut off of an entry: its header, its data, or nothing.
    EntryDamage ArchiveDamage(const ArchiveEntry& entry) const;

    // The question asked before an existing file is replaced.
    OverwriteQuestion OnConfirmOverwrite;
    // Where the image plug-in host decodes what the built-in decoder does not: by default a
    // host that loads the plug-in file for this one picture and unloads it again. Unset means
    // no plug-in is available.
    PluginImageDecoder PluginDecoder = DecodePictureWithPlugIn;
    // The plug-in files decoded in-process instead (none by default: the window loads its
    // plug-ins, as the design does).
    std::vector<InProcessPlugIn> InProcessPlugIns;

private:
    // Opens with the kind given, or with the one the name tells when there is none.
    void Open(std::unique_ptr<ByteSource> source, const std::filesystem::path& file_name,
              EntryLimit limit, std::optional<TAldKind> kind = std::nullopt);
    void Close();
    void ReadIndex(EntryLimit limit);
    ArchiveEntry ReadAldEntry(std::int32_t k, std::int64_t start) const;
    std::int64_t OffsetOfSlotValue(std::uint32_t value) const;
    // The output path folder / name, or no value when the name is refused.
    std::optional<std::filesystem::path> OutputPath(const std::filesystem::path& folder,
                                                    const std::string& cp932_name) const;
    std::filesystem::path CheckedOutputPath(const std::filesystem::path& folder,
                                            const std::string& cp932_name) const;
    // Decodes picture data of the entry; `through_plugin` tells whether a plug-in did.
    DecodeStatus DecodeImageData(const ArchiveEntry& entry, std::span<const std::uint8_t> data,
                                 Bitmap& bitmap, const std::filesystem::path& plugin_path,
                                 const PluginImageDecoder& decoder, bool& through_plugin) const;
    // Raises the error of an entry whose recorded size no read can give.
    void CheckDataSize(const ArchiveEntry& entry) const;
    // Appends the entry's data to `file`: copied file to file where the archive is a file, in
    // bounded chunks otherwise, never held whole; past the end of the archive, zeros. With
    // `digest`, always in chunks, each one added to it on the way.
    void CopyEntry(const ArchiveEntry& entry, OutputFile& file, Sha256* digest = nullptr) const;
    // The work of `PrepareEntry` once the entry and its output name are known.
    void PrepareOutput(const ArchiveEntry& entry, const ExtractOptions& options,
                       const PluginImageDecoder& decoder, PreparedEntry& prepared) const;

    std::unique_ptr<ByteSource> source_;
    std::optional<FileIdentity> identity_; // the archive file's, when it is one
    std::filesystem::path file_name_;
    std::optional<TAldKind> kind_;
    std::uint8_t slot_width_ = 0;
    std::int64_t table_end_ = 0;
    bool count_limited_ = false;
    std::vector<ArchiveEntry> entries_;
    std::int32_t index_ = 0;
};

} // namespace tessaly
