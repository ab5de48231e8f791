// The entry operations of TUnAld that decode: pictures, scenario text, and the extraction of one
// entry with the conversions chosen.
#include "archive/ArchiveReader.h"
#include "archive/OutputName.h"
#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureFormat.h"
#include "picture/dib/BmpWriter.h"
#include "picture/pms/Pms8ToBmp.h"
#include "picture/png/PngFile.h"
#include "text/Cp932.h"
#include "text/ScenarioText.h"

#include <optional>
#include <system_error>

namespace tessaly {
namespace {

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

struct Plan {
    Writer writer = Writer::Raw;
    const std::filesystem::path* plugin = nullptr; // the picture's plug-in file, if any
    std::string output_name;                       // code-page-932 bytes
};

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
                                           std::span<const std::uint8_t> data) {
    return format == ImageFileFormat::Png ? PngFromBitmap(bitmap, picture_position(data, bitmap))
                                          : BmpFromBitmap(bitmap);
}

} // namespace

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

bool TUnAld::LoadImage(Bitmap& bitmap, const std::filesystem::path& plugin_path) const {
    return Decoded(DecodeImage(bitmap, plugin_path));
}

DecodeStatus TUnAld::DecodeImage(Bitmap& bitmap, const std::filesystem::path& plugin_path) const {
    if (!IsPictureType(Current().type))
        return DecodeStatus::Refused;
    bool through_plugin = false;
    return DecodeImageData(ReadEntry(), bitmap, plugin_path, through_plugin);
}

DecodeStatus TUnAld::DecodeImageData(std::span<const std::uint8_t> data, Bitmap& bitmap,
                                     const std::filesystem::path& plugin_path,
                                     bool& through_plugin) const {
    const EntryType type = Current().type;
    if (!IsPictureType(type))
        return DecodeStatus::Refused;
    // A picture that declares more than its data could give is refused before any decoder, the
    // program's or a plug-in's, allocates for it, with the reason.
    const PictureCodec* codec = DetectPictureCodec(data, ArchivePictureFormats());
    if (codec != nullptr) {
        try {
            codec->info(data);
        } catch (const Error& e) {
            throw Error(e.Reason(), FileName(), Current().Label());
        }
    }
    const bool plugin = PluginDecoder && plugin_file_exists(plugin_path);
    const auto by_plugin = [&] {
        through_plugin = true;
        return PluginDecoder(plugin_path, data, bitmap) ? DecodeStatus::Complete
                                                        : DecodeStatus::Refused;
    };
    if ((type == EntryType::Vsp || type == EntryType::Qnt) && plugin)
        return by_plugin();
    // The program reads 8-bit `PM` headers of version 1 only (their depth is 0 for the others)
    // and decodes those itself. Every other PMS (16-bit, version 2, or one it refuses) is left
    // to the plug-in.
    if (PmsDepth(data) == 8 && codec != nullptr && codec->format == PictureFormat::Pms) {
        const DecodeStatus status = codec->decode(data, bitmap, nullptr, {});
        if (Decoded(status))
            return status;
    }
    if (type == EntryType::Pms && plugin)
        return by_plugin();
    return DecodeStatus::Refused;
}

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
    const std::vector<std::uint8_t> data = ReadEntry();
    Bitmap bitmap;
    bool through_plugin = false;
    if (!Decoded(DecodeImageData(data, bitmap, plugin_path, through_plugin)) || bitmap.empty())
        return false;
    WriteFileAtomically(path, PictureFileBytes(bitmap, ImageFileFormat::Png, data));
    return true;
}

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
    ExtractRun run;
    return ExtractEntry(k, folder, options, run);
}

ExtractResult TUnAld::ExtractEntry(std::int32_t k, const std::filesystem::path& folder,
                                   const ExtractOptions& options, ExtractRun& run) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return {ExtractOutcome::NoFolder, {}};
    if (!source_ || !kind_ || k < 1 || k > Count())
        return {ExtractOutcome::NoEntry, {}};
    SelectEntry(k);
    const Plan plan = PlanFor(Current(), options);
    const std::optional<std::filesystem::path> path = OutputPath(folder, plan.output_name);
    if (!path)
        return {ExtractOutcome::Refused, {}};

    // Nothing at the name is the common case, told by the one look that was always taken.
    if (std::filesystem::exists(std::filesystem::symlink_status(*path, ec))) {
        if (const std::optional<FileIdentity> there = IdentityOf(*path)) {
            if (identity_ && *there == *identity_)
                return {ExtractOutcome::IsTheArchive, *path};
            if (const std::int32_t earlier = run.WrittenBy(*there))
                return {ExtractOutcome::WrittenEarlier, *path, EntryDamage::None, earlier};
        }
        switch (ConfirmOverwrite(*path)) {
        case OverwriteAnswer::No:
            return {ExtractOutcome::Skipped, *path};
        case OverwriteAnswer::Cancel:
            return {ExtractOutcome::Cancelled, *path};
        case OverwriteAnswer::NoFile:
        case OverwriteAnswer::Yes:
            break;
        }
    }

    const std::vector<std::uint8_t> data = ReadEntry();
    DecodeStatus status = DecodeStatus::Complete;
    switch (plan.writer) {
    case Writer::Picture: {
        Bitmap bitmap;
        bool through_plugin = false;
        status = DecodeImageData(data, bitmap, *plan.plugin, through_plugin);
        if (!Decoded(status) || bitmap.empty())
            return {ExtractOutcome::NotDecodable, *path};
        WriteFileAtomically(*path, PictureFileBytes(bitmap, options.image_format, data));
        break;
    }
    case Writer::Text: {
        std::vector<std::string> lines;
        ScoToText(lines, data);
        WriteFileAtomically(*path, text_file_bytes(lines, options.text_encoding));
        break;
    }
    case Writer::Raw:
        WriteFileAtomically(*path, data);
        break;
    }
    run.Wrote(k, *path);
    EntryDamage damage = ArchiveDamage(Current());
    if (damage == EntryDamage::None && status == DecodeStatus::Damaged)
        damage = EntryDamage::PictureCutShort;
    return {ExtractOutcome::Written, *path, damage};
}

ExtractResult TUnAld::CheckEntry(std::int32_t k, const ExtractOptions& options) {
    if (!source_ || !kind_ || k < 1 || k > Count())
        return {ExtractOutcome::NoEntry, {}};
    SelectEntry(k);
    const Plan plan = PlanFor(Current(), options);
    const std::optional<std::string> name = SafeOutputName(plan.output_name);
    if (!name)
        return {ExtractOutcome::Refused, {}};

    const std::vector<std::uint8_t> data = ReadEntry();
    DecodeStatus status = DecodeStatus::Complete;
    switch (plan.writer) {
    case Writer::Picture: {
        Bitmap bitmap;
        bool through_plugin = false;
        status = DecodeImageData(data, bitmap, *plan.plugin, through_plugin);
        if (!Decoded(status) || bitmap.empty())
            return {ExtractOutcome::NotDecodable, *name};
        if (through_plugin) {
            Bitmap own;
            if (DecodePicture(data, own) == DecodeStatus::Damaged)
                status = DecodeStatus::Damaged;
        }
        break;
    }
    case Writer::Text: {
        std::vector<std::string> lines;
        ScoToText(lines, data);
        break;
    }
    case Writer::Raw:
        break;
    }
    EntryDamage damage = ArchiveDamage(Current());
    if (damage == EntryDamage::None && status == DecodeStatus::Damaged)
        damage = EntryDamage::PictureCutShort;
    return {ExtractOutcome::Written, *name, damage};
}

} // namespace tessaly
