// What the manifest records of one extracted entry.
#include "archive/ExtractManifest.h"
#include "archive/OutputName.h"
#include "base/Error.h"

#include <system_error>

namespace tessaly {

// Works on the spelling of the paths alone once both are absolute, so symbolic links are not
// followed and neither path needs to exist. When the system cannot make a path absolute, the best
// form reached so far is returned instead of an error.
std::filesystem::path PathForManifest(const std::filesystem::path& path,
                                      const std::filesystem::path& manifest_folder) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    const std::filesystem::path folder = std::filesystem::absolute(manifest_folder, ec);
    if (ec)
        return absolute;
    // Both sides are normalised because the comparison goes part by part: "/w/out/../pics/A.BMP"
    // seen from "/w/lists" becomes "../pics/A.BMP". The manifest's own folder gives ".", which
    // `RecordExtracted` leaves out of file names.
    const std::filesystem::path relative =
        absolute.lexically_normal().lexically_relative(folder.lexically_normal());
    // Empty means that no relative path exists, as between two drives.
    return relative.empty() ? absolute : relative;
}

ManifestEntry RecordExtracted(const TUnAld& archive, const ArchiveEntry& entry,
                              const ExtractResult& result, std::int32_t volume, std::int32_t link,
                              const std::filesystem::path& folder_in_manifest) {
    ManifestEntry record;
    record.link = link;
    record.volume = volume;
    record.slot = entry.number;
    record.name = entry.name;
    // For other archive kinds both fields keep their defaults.
    if (archive.Kind() == akAld) {
        record.filetime = entry.time_stamp;
        record.header_length = entry.header_size;
    }
    // The file is the entry's name in the folder (never a path of its own).
    record.file = folder_in_manifest == "." ? result.path.filename()
                                            : folder_in_manifest / result.path.filename();
    // The record is optional in a result, so this check must stay ahead of the dereferences below.
    if (!result.record)
        throw Error("the extraction kept no record of the bytes it wrote", archive.FileName(),
                    entry.Label());
    record.sha256 = result.record->sha256;
    record.file_sha256 = result.record->file_sha256;

    // A converted entry's file has another extension than the entry's name.
    const std::string written_ext = result.path.extension().string();
    // With equal extensions `conversion` keeps its default, and so it does for a type that neither
    // branch below handles.
    const bool converted = written_ext != entry.ext;
    if (converted && IsPictureType(entry.type)) {
        record.conversion = written_ext == ".PNG" ? EntryConversion::Png : EntryConversion::Bmp;
        record.picture = result.record->picture;
    } else if (converted && entry.type == EntryType::Sco) {
        record.conversion = EntryConversion::Text;
    }
    return record;
}

} // namespace tessaly
