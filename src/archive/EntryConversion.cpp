// The entry operations of TUnAld that decode: pictures, scenario text, and the extraction of one
// entry with the conversions chosen.
#include "archive/ArchiveReader.h"
#include "archive/OutputName.h"
#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "picture/PictureFormat.h"
#include "picture/dib/BmpWriter.h"
#include "picture/pms/Pms8ToBmp.h"
#include "picture/png/PngFile.h"
#include "text/Cp932.h"
#include "text/ScenarioText.h"

#include <system_error>

namespace tessaly {
namespace {

bool plugin_file_exists(const std::filesystem::path& plugin_path) {
    std::error_code ec;
    return !plugin_path.empty() && std::filesystem::is_regular_file(plugin_path, ec);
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

} // namespace

bool TUnAld::LoadImage(Bitmap& bitmap, const std::filesystem::path& plugin_path) const {
    const EntryType type = Current().type;
    if (!IsPictureType(type))
        return false;
    const std::vector<std::uint8_t> data = ReadEntry();
    const bool plugin = PluginDecoder && plugin_file_exists(plugin_path);
    if (type == EntryType::Vsp && plugin)
        return PluginDecoder(plugin_path, data, bitmap);
    // The program reads `PM` headers of version 1 only (their depth is 0 for the others). It
    // decodes the 8-bit pictures itself and leaves the 16-bit ones to the plug-in.
    const PictureCodec* codec = PmsDepth(data) != 0 ? DetectPictureCodec(data) : nullptr;
    if (codec != nullptr && codec->format == PictureFormat::Pms)
        return Decoded(codec->decode(data, bitmap, nullptr, {}));
    if (codec != nullptr && codec->format == PictureFormat::Pms16 && plugin)
        return PluginDecoder(plugin_path, data, bitmap);
    return false;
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
    Bitmap bitmap;
    if (!LoadImage(bitmap, plugin_path) || bitmap.empty())
        return false;
    WriteFileAtomically(path, PngFromBitmap(bitmap));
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

ExtractResult TUnAld::ExtractEntry(std::int32_t k, const std::filesystem::path& folder,
                                   const ExtractOptions& options) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return {ExtractOutcome::NoFolder, {}};
    if (!source_ || !kind_ || k < 1 || k > Count())
        return {ExtractOutcome::NoEntry, {}};
    SelectEntry(k);

    enum class Writer { Raw, Bmp, Text };
    Writer writer = Writer::Raw;
    const std::filesystem::path* plugin = nullptr;
    const EntryType type = Current().type;
    if (type == EntryType::Pms && options.pms_to_bmp) {
        writer = Writer::Bmp;
        plugin = &options.pms_plugin;
    } else if (type == EntryType::Vsp && options.vsp_to_bmp) {
        writer = Writer::Bmp;
        plugin = &options.vsp_plugin;
    } else if (type == EntryType::Sco && options.sco_to_txt) {
        writer = Writer::Text;
    }
    const ImageFileFormat image_format = options.image_format;
    const char* picture_extension = image_format == ImageFileFormat::Png ? ".PNG" : ".BMP";
    const std::string output_name = writer == Writer::Bmp
                                        ? ReplaceExtension(EntryName(), picture_extension)
                                    : writer == Writer::Text ? ReplaceExtension(EntryName(), ".TXT")
                                                             : EntryName();
    const std::optional<std::filesystem::path> path = OutputPath(folder, output_name);
    if (!path)
        return {ExtractOutcome::Refused, {}};

    switch (ConfirmOverwrite(*path)) {
    case OverwriteAnswer::No:
        return {ExtractOutcome::Skipped, *path};
    case OverwriteAnswer::Cancel:
        return {ExtractOutcome::Cancelled, *path};
    case OverwriteAnswer::NoFile:
    case OverwriteAnswer::Yes:
        break;
    }

    switch (writer) {
    case Writer::Bmp:
        if (!(image_format == ImageFileFormat::Png ? ExtractAsPng(folder, *plugin)
                                                   : ExtractAsBmp(folder, *plugin)))
            return {ExtractOutcome::NotDecodable, *path};
        break;
    case Writer::Text:
        ExtractAsText(folder, options.text_encoding);
        break;
    case Writer::Raw:
        ExtractRaw(folder);
        break;
    }
    return {ExtractOutcome::Written, *path};
}

} // namespace tessaly
