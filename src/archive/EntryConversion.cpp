// The entry operations of TUnAld that decode: pictures, scenario text, and the extraction of one
// entry with the conversions chosen.
#include "archive/ArchiveReader.h"
#include "archive/OutputName.h"
#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "base/Sha256.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureFormat.h"
#include "picture/RecordedPicture.h"
#include "picture/dib/BmpWriter.h"
#include "picture/pms/Pms8ToBmp.h"
#include "picture/png/PngFile.h"
#include "text/Cp932.h"
#include "text/ScenarioText.h"

#include <optional>
#include <system_error>

namespace tessaly {
namespace {

// Turns entries into pictures, text or raw files, and decides what happens when the output name is
// taken. For a full extraction, a plan picks the writer and the name, PrepareEntry reads and
// converts into a file not yet in place, and FinishEntry commits it, asks about an existing file
// or requests another round; ExtractEntry drives the two until a result stands. The run object
// passed along remembers which files earlier entries wrote, so it must be the same one for a whole
// batch. The simpler methods convert the current entry and write it directly, and CheckEntry goes
// through the same conversions without writing.
bool plugin_file_exists(const std::filesystem::path& plugin_path) {
    std::error_code ec;
    return !plugin_path.empty() && std::filesystem::is_regular_file(plugin_path, ec);
}

// The display position of the picture's header: of the first game format whose header
// describes a picture of the decoded size (a legacy PMS stored under a VSP name may read as a
// VSP header too, of another size); 0,0 when none does.
PngOffset picture_position(std::span<const std::uint8_t> data, const Bitmap& bitmap) {
    for (const PictureCodec& codec : PictureCodecs()) {
        if (!codec.in_archives || !codec.has_position)
            continue;
        const std::optional<PictureInfo> info = codec.info(data);
        if (info && info->width == bitmap.width && info->height == bitmap.height)
            return {info->x, info->y};
    }
    return {};
}

// Each line gets its line end, the last one too: the lines A and B become 4 bytes with LF and 6
// with CR LF. Only the UTF-8 form converts; otherwise the bytes stay as they are. No lines give an
// empty file.
std::vector<std::uint8_t> text_file_bytes(const std::vector<std::string>& lines,
                                          TextEncoding encoding) {
    std::string text;
    for (const std::string& line : lines) {
        if (encoding == TextEncoding::Utf8Lf) {
            text += Cp932ToUtf8(line);
            text += '\n';
        } else {
            text += line;
            text += "\r\n";
        }
    }
    return {text.begin(), text.end()};
}

// How an entry is written under the options chosen.
enum class Writer { Raw, Picture, Text };

// The plug-in pointer refers into the ExtractOptions given to PlanFor, so a plan must not outlive
// them. It is set whenever the writer is Picture, which is why the picture branches dereference it
// without a test.
struct Plan {
    Writer writer = Writer::Raw;
    const std::filesystem::path* plugin = nullptr; // the picture's plug-in file, if any
    std::string output_name;                       // code-page-932 bytes
};

// An entry whose type has no conversion switched on stays Raw and keeps its own name. The plan
// depends on nothing but the entry and the options, so PrepareOutput can work it out again and get
// the one PrepareEntry used for the path.
Plan PlanFor(const ArchiveEntry& entry, const ExtractOptions& options) {
    Plan plan;
    if (entry.type == EntryType::Pms && options.pms_to_bmp) {
        plan.writer = Writer::Picture;
        plan.plugin = &options.pms_plugin;
    } else if (entry.type == EntryType::Vsp && options.vsp_to_bmp) {
        plan.writer = Writer::Picture;
        plan.plugin = &options.vsp_plugin;
    } else if (entry.type == EntryType::Qnt && options.qnt_to_bmp) {
        plan.writer = Writer::Picture;
        plan.plugin = &options.qnt_plugin;
    } else if (entry.type == EntryType::Sco && options.sco_to_txt) {
        plan.writer = Writer::Text;
    }
    const char* picture_extension = options.image_format == ImageFileFormat::Png ? ".PNG" : ".BMP";
    plan.output_name = plan.writer == Writer::Picture
                           ? ReplaceExtension(entry.name, picture_extension)
                       : plan.writer == Writer::Text ? ReplaceExtension(entry.name, ".TXT")
                                                     : entry.name;
    return plan;
}

// The picture decoded from `data` as a file; a PNG keeps the header's position.
std::vector<std::uint8_t> PictureFileBytes(const Bitmap& bitmap, ImageFileFormat format,
                                           int png_level, std::span<const std::uint8_t> data) {
    return format == ImageFileFormat::Png
               ? PngFromBitmap(bitmap, picture_position(data, bitmap), png_level)
               : BmpFromBitmap(bitmap);
}

// Follows symbolic links, so a link to a folder counts as one. A path that cannot be examined
// counts as no folder.
bool is_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec);
}

bool name_taken(const std::filesystem::path& path) {
    std::error_code ec;
    // A dangling symbolic link is something at the path too.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

} // namespace

// The empty string stands for no damage, so a caller can test the text itself.
const char* DamageReason(EntryDamage damage) {
    switch (damage) {
    case EntryDamage::None:
        break;
    case EntryDamage::PictureCutShort:
        return "the data ends early; the rest is black";
    case EntryDamage::DataCutShort:
        return "the entry is cut short by the end of the archive; the rest is zeros";
    case EntryDamage::HeaderCutShort:
        return "the entry's header is cut short by the end of the archive; its name may be "
               "incomplete and its data is zeros";
    }
    return "";
}

// Reduces the status to yes or no; a caller that has to tell a complete picture from a damaged one
// needs DecodeImage.
bool TUnAld::LoadImage(Bitmap& bitmap, const std::filesystem::path& plugin_path) const {
    return Decoded(DecodeImage(bitmap, plugin_path));
}

DecodeStatus TUnAld::DecodeImage(Bitmap& bitmap, const std::filesystem::path& plugin_path) const {
    // Tested before the call below, whose argument would read the whole entry even for a type that
    // is no picture.
    if (!IsPictureType(Current().type))
        return DecodeStatus::Refused;
    bool through_plugin = false;
    return DecodeImageData(Current(), ReadEntry(), bitmap, plugin_path, PluginDecoder,
                           through_plugin);
}

// Tries the decoders in an order that depends on the type: VSP and QNT go to the plug-in if there
// is one, PMS goes to the program's own 8-bit decoder first and to the plug-in after. The flag
// through_plugin is only ever set to true here, so the caller must start it at false. Whatever no
// decoder takes ends as Refused.
DecodeStatus TUnAld::DecodeImageData(const ArchiveEntry& entry, std::span<const std::uint8_t> data,
                                     Bitmap& bitmap, const std::filesystem::path& plugin_path,
                                     const PluginImageDecoder& decoder,
                                     bool& through_plugin) const {
    const EntryType type = entry.type;
    if (!IsPictureType(type))
        return DecodeStatus::Refused;
    // A picture that declares more than its data could give is refused before any decoder, the
    // program's or a plug-in's, allocates for it, with the reason.
    const PictureCodec* codec = DetectPictureCodec(data, ArchivePictureFormats());
    if (codec != nullptr) {
        try {
            // Called for the Error it may throw; the information itself is dropped. The error is
            // restated with the archive and the entry, which the codec does not know. Data that no
            // codec recognises skips this check and may still go to a plug-in.
            codec->info(data);
        } catch (const Error& e) {
            throw e.Restated(e.Reason(), FileName(), entry.Label());
        }
    }
    // An in-process plug-in was found when the options were made: its file is not looked at
    // again for every picture.
    const OwnPlugIn* in_process = nullptr;
    // Compares the paths as written, without touching the disk, so another spelling of the same
    // file does not match.
    for (const InProcessPlugIn& own : InProcessPlugIns)
        if (!plugin_path.empty() && own.file == plugin_path)
            in_process = own.plugin;
    // The disk is asked only when no in-process plug-in matched and a decoder is set; the test of
    // the decoder also keeps the lambda below from calling an empty one.
    const bool plugin = in_process != nullptr || (decoder && plugin_file_exists(plugin_path));
    const auto by_plugin = [&] {
        if (in_process != nullptr)
            return DecodeAsOwnPlugIn(*in_process, data, bitmap);
        // Marks the external decoder only, not an in-process plug-in; CheckEntry uses this to
        // decide whether a second decoding is needed.
        through_plugin = true;
        return decoder(plugin_path, data, bitmap);
    };
    if ((type == EntryType::Vsp || type == EntryType::Qnt) && plugin)
        return by_plugin();
    // The program reads 8-bit `PM` headers of version 1 only (their depth is 0 for the others)
    // and decodes those itself. Every other PMS (16-bit, version 2, or one it refuses) is left
    // to the plug-in.
    if (PmsDepth(data) == 8 && codec != nullptr && codec->format == PictureFormat::Pms) {
        // The condition goes by the bytes and not by the entry's type, so a PMS stored under a VSP
        // name is decoded here too when no plug-in took it above.
        const DecodeStatus status = codec->decode(data, bitmap, nullptr, {});
        if (Decoded(status))
            return status;
    }
    if (type == EntryType::Pms && plugin)
        return by_plugin();
    return DecodeStatus::Refused;
}

// The name is checked before anything is decoded, so a refused name throws at once. False means
// that nothing was written. A file already at the path is replaced without a question; a caller
// that wants one has to ask before this call.
bool TUnAld::ExtractAsBmp(const std::filesystem::path& folder,
                          const std::filesystem::path& plugin_path) const {
    const std::filesystem::path path =
        CheckedOutputPath(folder, ReplaceExtension(EntryName(), ".BMP"));
    Bitmap bitmap;
    if (!LoadImage(bitmap, plugin_path) || bitmap.empty())
        return false;
    WriteFileAtomically(path, BmpFromBitmap(bitmap));
    return true;
}

bool TUnAld::ExtractAsPng(const std::filesystem::path& folder,
                          const std::filesystem::path& plugin_path) const {
    const std::filesystem::path path =
        CheckedOutputPath(folder, ReplaceExtension(EntryName(), ".PNG"));
    if (!IsPictureType(Current().type))
        return false;
    // The bytes are kept beside the bitmap because the PNG's position is read from the picture's
    // header, which the decoded bitmap does not supply. That is why LoadImage is not used here.
    const std::vector<std::uint8_t> data = ReadEntry();
    Bitmap bitmap;
    bool through_plugin = false;
    if (!Decoded(
            DecodeImageData(Current(), data, bitmap, plugin_path, PluginDecoder, through_plugin)) ||
        bitmap.empty())
        return false;
    WriteFileAtomically(path,
                        PictureFileBytes(bitmap, ImageFileFormat::Png, kDefaultPngLevel, data));
    return true;
}

// For an entry of another type the lines are left as they were.
void TUnAld::LoadScenarioText(std::vector<std::string>& lines) const {
    if (Current().type != EntryType::Sco)
        return;
    ScoToText(lines, ReadEntry());
}

bool TUnAld::ExtractAsText(const std::filesystem::path& folder, TextEncoding encoding) const {
    if (Current().type != EntryType::Sco)
        return false;
    const std::filesystem::path path =
        CheckedOutputPath(folder, ReplaceExtension(EntryName(), ".TXT"));
    std::vector<std::string> lines;
    LoadScenarioText(lines);
    WriteFileAtomically(path, text_file_bytes(lines, encoding));
    return true;
}

// The header is tested first, since a cut header means the data is missing too. In an archive of
// 1000 bytes, a 32-byte header at 990 ends at 1022 and is cut short; 40 data bytes at 960 end
// exactly at 1000 and are whole, while 41 are cut. Parts of size 0 are never reported. Without an
// open archive the size counts as 0.
EntryDamage TUnAld::ArchiveDamage(const ArchiveEntry& entry) const {
    const std::int64_t size = source_ ? source_->size() : 0;
    if (entry.header_size > 0 && entry.start + entry.header_size > size)
        return EntryDamage::HeaderCutShort;
    if (entry.data_size > 0 && entry.data_offset + entry.data_size > size)
        return EntryDamage::DataCutShort;
    return EntryDamage::None;
}

ExtractResult TUnAld::ExtractEntry(std::int32_t k, const std::filesystem::path& folder,
                                   const ExtractOptions& options) {
    // A fresh run knows of no earlier files, so this form cannot answer WrittenEarlier for a file
    // of a previous call.
    ExtractRun run;
    return ExtractEntry(k, folder, options, run);
}

ExtractResult TUnAld::ExtractEntry(std::int32_t k, const std::filesystem::path& folder,
                                   const ExtractOptions& options, ExtractRun& run) {
    PreparedEntry prepared = PrepareEntry(k, folder, options, PluginDecoder, false);
    // The entry becomes current as soon as it is known to be one, whatever happens next.
    if (prepared.result.outcome != ExtractOutcome::NoFolder && source_ && kind_ && k >= 1 &&
        k <= Count() && !entries_[static_cast<std::size_t>(k - 1)].error)
        index_ = k;
    // Without a callback the answer is No, so an existing file is kept and the entry is reported
    // as Skipped.
    const OverwriteQuestion ask = [this](const std::filesystem::path& path) {
        return OnConfirmOverwrite ? OnConfirmOverwrite(path) : OverwriteAnswer::No;
    };
    // A round is repeated only when FinishEntry asks for it. Once it asks with replace set, the
    // next round is the last: the name is no longer checked or asked about. If the name merely
    // became free, the entry is prepared afresh and may find it taken again.
    for (;;) {
        FinishedEntry finished = FinishEntry(prepared, run, ask);
        if (!finished.redo) {
            if (finished.error)
                std::rethrow_exception(finished.error);
            return finished.result;
        }
        prepared = PrepareEntry(k, folder, options, PluginDecoder, finished.replace);
    }
}

// Does all the work that comes before the file gets its name, and changes nothing in the reader.
// Errors from reading and converting are stored in the result instead of thrown, and FinishEntry
// decides what becomes of them.
PreparedEntry TUnAld::PrepareEntry(std::int32_t k, const std::filesystem::path& folder,
                                   const ExtractOptions& options, const PluginImageDecoder& decoder,
                                   bool replace) const {
    PreparedEntry prepared;
    prepared.entry = k;
    prepared.replace = replace;
    // A missing folder comes before anything else; it is looked at only where the output file
    // was not made.
    const auto decided = [&](ExtractOutcome outcome) {
        // With the folder missing, even an entry number of 0 gives NoFolder rather than NoEntry.
        prepared.result = {is_folder(folder) ? outcome : ExtractOutcome::NoFolder, {}};
        // The move is needed: the result holds the output file in a unique_ptr and cannot be
        // copied.
        return std::move(prepared);
    };
    if (!source_ || !kind_ || k < 1 || k > Count())
        return decided(ExtractOutcome::NoEntry);
    const ArchiveEntry& entry = entries_[static_cast<std::size_t>(k - 1)];
    if (entry.error) {
        if (is_folder(folder))
            prepared.error = std::make_exception_ptr(*entry.error);
        else
            prepared.result = {ExtractOutcome::NoFolder, {}};
        return prepared;
    }
    const Plan plan = PlanFor(entry, options);
    const std::optional<std::filesystem::path> path = OutputPath(folder, plan.output_name);
    if (!path)
        return decided(ExtractOutcome::Refused);
    // Set before any of the later returns, because both PrepareOutput and FinishEntry take the
    // path from here.
    prepared.result.path = *path;
    // A converted entry looks at the name before it converts anything.
    if (plan.writer != Writer::Raw && !replace && name_taken(*path)) {
        // Saves a conversion that the answer to the overwrite question may make pointless. Raw
        // entries do not stop here; they are copied first and meet a taken name at the commit.
        prepared.state = PreparedEntry::State::Taken;
        return prepared;
    }
    try {
        PrepareOutput(entry, options, decoder, prepared);
    } catch (...) {
        // Drops a file that may be half written. The stored error is not final: if the name is
        // taken, FinishEntry asks first, and a No reports Skipped in place of the error.
        prepared.file.reset();
        prepared.state = PreparedEntry::State::Unwritten;
        prepared.error = std::current_exception();
    }
    if (prepared.state != PreparedEntry::State::Ready && !is_folder(folder)) {
        prepared.state = PreparedEntry::State::Decided;
        // The failure most likely followed from the missing folder, and an error left here would
        // be rethrown by ExtractEntry instead of the NoFolder outcome.
        prepared.error = nullptr;
        prepared.result = {ExtractOutcome::NoFolder, {}};
    }
    return prepared;
}

// Expects the path to be set in the result already. Pictures and text are converted completely
// before their file is created, so a failed conversion leaves no file behind. It throws on failure
// and leaves the cleaning up to PrepareEntry.
void TUnAld::PrepareOutput(const ArchiveEntry& entry, const ExtractOptions& options,
                           const PluginImageDecoder& decoder, PreparedEntry& prepared) const {
    const Plan plan = PlanFor(entry, options);
    const std::filesystem::path& path = prepared.result.path;
    DecodeStatus status = DecodeStatus::Complete;
    switch (plan.writer) {
    case Writer::Picture: {
        const std::vector<std::uint8_t> data = ReadEntry(entry);
        Bitmap bitmap;
        bool through_plugin = false;
        status = DecodeImageData(entry, data, bitmap, *plan.plugin, decoder, through_plugin);
        if (!Decoded(status) || bitmap.empty()) {
            // No exception here: the outcome says it, and the state tells FinishEntry that there
            // is no file to commit.
            prepared.state = PreparedEntry::State::Unwritten;
            prepared.result.outcome = ExtractOutcome::NotDecodable;
            return;
        }
        const std::vector<std::uint8_t> bytes =
            PictureFileBytes(bitmap, options.image_format, options.png_level, data);
        prepared.file = std::make_unique<OutputFile>(path);
        prepared.file->write(bytes);
        // The first digest is that of the entry as stored, the second that of the file as written.
        if (options.record)
            prepared.result.record = {Sha256Hex(data), Sha256Hex(bytes), RecordPicture(data)};
        break;
    }
    case Writer::Text: {
        const std::vector<std::uint8_t> data = ReadEntry(entry);
        std::vector<std::string> lines;
        ScoToText(lines, data);
        const std::vector<std::uint8_t> bytes = text_file_bytes(lines, options.text_encoding);
        prepared.file = std::make_unique<OutputFile>(path);
        prepared.file->write(bytes);
        if (options.record)
            prepared.result.record = {Sha256Hex(data), Sha256Hex(bytes), std::nullopt};
        break;
    }
    case Writer::Raw:
        // CopyEntry makes this check as well; made here, it refuses a damaged size before the
        // output file is created.
        CheckDataSize(entry);
        prepared.file = std::make_unique<OutputFile>(path);
        if (options.record) {
            // The file holds the entry's bytes as they are: one digest is both.
            Sha256 digest;
            CopyEntry(entry, *prepared.file, &digest);
            std::string sha256 = digest.Hex();
            prepared.result.record = {sha256, sha256, std::nullopt};
        } else {
            CopyEntry(entry, *prepared.file);
        }
        break;
    }
    // Damage from the end of the archive takes precedence: a picture that decodes as damaged is
    // reported as cut short itself only when the archive holds the entry whole.
    EntryDamage damage = ArchiveDamage(entry);
    if (damage == EntryDamage::None && status == DecodeStatus::Damaged)
        damage = EntryDamage::PictureCutShort;
    // Set last, so that an exception in any step above cannot leave the entry marked as ready.
    prepared.state = PreparedEntry::State::Ready;
    prepared.result.outcome = ExtractOutcome::Written;
    prepared.result.damage = damage;
}

// Settles a prepared entry by its state: a decided one is handed back, a ready one is committed,
// and a taken name leads through the checks below to the question. It either gives a final result
// or sets redo, and exceptions on the way come back in the error field.
FinishedEntry TUnAld::FinishEntry(PreparedEntry& prepared, ExtractRun& run,
                                  const OverwriteQuestion& ask) const {
    using State = PreparedEntry::State;
    FinishedEntry finished;
    const std::filesystem::path& path = prepared.result.path;
    const auto as_prepared = [&] {
        finished.result = prepared.result;
        finished.error = prepared.error;
        return std::move(finished);
    };
    try {
        switch (prepared.state) {
        case State::Decided:
            return as_prepared();
        case State::Ready:
            // With replace set, the question was answered with Yes in an earlier round and is not
            // put again.
            if (prepared.replace) {
                prepared.file->commit();
                run.Wrote(prepared.entry, path);
                return as_prepared();
            }
            // When this fails, the prepared file is kept, and the commit at the end can still use
            // it after a Yes.
            if (prepared.file->commit_if_free()) {
                run.Wrote(prepared.entry, path);
                return as_prepared();
            }
            break; // the name is taken
        case State::Unwritten:
            // There is no file to put in place, but an existing file under the name still brings
            // the question before the failure is reported.
            if (prepared.replace || !name_taken(path))
                return as_prepared();
            break;
        case State::Taken:
            if (!name_taken(path)) {
                finished.redo = true; // gone since: the work is done as for a free name
                return finished;
            }
            break;
        }
        // Something has the name: the archive itself and the run's own files are kept without a
        // question; about anything else the question decides.
        if (const std::optional<FileIdentity> there = IdentityOf(path)) {
            // Compared by file identity rather than by path, so the archive is recognised under
            // another spelling of its path too.
            if (identity_ && *there == *identity_) {
                finished.result = {ExtractOutcome::IsTheArchive, path};
                return finished;
            }
            // A result of 0 means that no entry of this run wrote the file; entry numbers start at
            // 1.
            if (const std::int32_t earlier = run.WrittenBy(*there)) {
                finished.result = {ExtractOutcome::WrittenEarlier, path, EntryDamage::None,
                                   earlier};
                return finished;
            }
        }
        const OverwriteAnswer answer = ask ? ask(path) : OverwriteAnswer::No;
        switch (answer) {
        case OverwriteAnswer::No:
            finished.result = {ExtractOutcome::Skipped, path};
            return finished;
        case OverwriteAnswer::NoFile:
        case OverwriteAnswer::Cancel:
            finished.result = {ExtractOutcome::Cancelled, path};
            return finished;
        case OverwriteAnswer::Yes:
            break;
        }
        // After a Yes, an entry without a finished file goes round again. A picture whose name was
        // taken, for example, arrives as Taken, is converted in the next round with replace set,
        // and is then committed unasked.
        if (prepared.state != State::Ready) {
            finished.redo = true;
            finished.replace = true;
            return finished;
        }
        prepared.file->commit();
        run.Wrote(prepared.entry, path);
        return as_prepared();
    } catch (...) {
        prepared.file.reset();
        // Clears redo and replace as well; a redo left set would make ExtractEntry start another
        // round and lose the error.
        finished = {};
        finished.error = std::current_exception();
        return finished;
    }
}

// A trial of the extraction: Written means that the entry could be written, and the path holds
// just the output name, as no folder is involved. The entry becomes the current one. Errors from
// reading or converting are thrown to the caller, not stored.
ExtractResult TUnAld::CheckEntry(std::int32_t k, const ExtractOptions& options) {
    if (!source_ || !kind_ || k < 1 || k > Count())
        return {ExtractOutcome::NoEntry, {}};
    SelectEntry(k);
    const Plan plan = PlanFor(Current(), options);
    const std::optional<std::string> name = SafeOutputName(plan.output_name);
    if (!name)
        return {ExtractOutcome::Refused, {}};

    // Read for raw entries too, so that a damaged size or a failing read shows up here.
    const std::vector<std::uint8_t> data = ReadEntry();
    DecodeStatus status = DecodeStatus::Complete;
    switch (plan.writer) {
    case Writer::Picture: {
        Bitmap bitmap;
        bool through_plugin = false;
        status =
            DecodeImageData(Current(), data, bitmap, *plan.plugin, PluginDecoder, through_plugin);
        if (!Decoded(status) || bitmap.empty())
            return {ExtractOutcome::NotDecodable, *name};
        // An external decoder may report a complete picture although the data ends early, so the
        // program's own decoder looks as well. Only its Damaged counts; if it refuses the picture,
        // the plug-in's verdict stands.
        if (through_plugin && status == DecodeStatus::Complete) {
            Bitmap own;
            if (DecodePicture(data, own) == DecodeStatus::Damaged)
                status = DecodeStatus::Damaged;
        }
        break;
    }
    case Writer::Text: {
        // The lines are thrown away; the conversion runs for the errors it may raise.
        std::vector<std::string> lines;
        ScoToText(lines, data);
        break;
    }
    case Writer::Raw:
        break;
    }
    // Uses the same precedence as PrepareOutput, so that a check and an extraction name the same
    // damage.
    EntryDamage damage = ArchiveDamage(Current());
    if (damage == EntryDamage::None && status == DecodeStatus::Damaged)
        damage = EntryDamage::PictureCutShort;
    return {ExtractOutcome::Written, *name, damage};
}

} // namespace tessaly
