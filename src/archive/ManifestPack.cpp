#include "archive/ManifestPack.h"

#include "archive/ArchiveSetWriter.h"
#include "archive/ArchiveWriter.h"
#include "base/ReadOnlyFile.h"
#include "base/Sha256.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureFile.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

// Where an entry's stored bytes come from.
struct EntrySource {
    enum class From { File, Original, Encoded } from = From::File;
    std::filesystem::path file;        // File: the extracted (or added) file
    std::vector<std::uint8_t> encoded; // Encoded: the picture written back
    std::uint64_t filetime = 0;        // the ALD time stamp
};

std::filesystem::path Resolved(const std::filesystem::path& path,
                               const std::filesystem::path& folder) {
    return path.is_absolute() ? path : folder / path;
}

// How many threads read and hash the extracted files at once: reading small files waits on the
// file system as much as on the processor, and more threads than this gain nothing.
constexpr unsigned kCheckThreads = 4;

// Runs `work(i)` for every i below `count`, on this thread and a few more; `work` must not throw.
template <typename Work> void ForEachOnThreads(std::size_t count, const Work& work) {
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            work(i);
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({kCheckThreads, cores, count});
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(run);
    run();
    for (std::thread& helper : helpers)
        helper.join();
}

// The original volumes, opened when an entry first needs its original bytes.
class OriginalVolumes {
public:
    OriginalVolumes(const ExtractManifest& manifest, const std::filesystem::path& folder) {
        for (const ManifestVolume& volume : manifest.volumes)
            files_[volume.number] = Resolved(volume.file, folder);
    }

    // The entry's original bytes, checked against the recorded hash.
    std::vector<std::uint8_t> Bytes(const ManifestEntry& entry) {
        const std::filesystem::path& file = files_.at(entry.volume);
        auto open = archives_.find(entry.volume);
        if (open == archives_.end()) {
            std::unique_ptr<TUnAld> archive;
            try {
                archive = std::make_unique<TUnAld>(file, EntryLimit::None);
            } catch (const Error& e) {
                throw e.Restated(fmt::format("its original bytes are read from the original "
                                             "volume, which cannot be opened: {}",
                                             e.what()),
                                 {});
            }
            open = archives_.emplace(entry.volume, std::move(archive)).first;
        }
        const TUnAld& archive = *open->second;
        if (entry.slot < 1 || entry.slot > archive.Count())
            throw Error(ErrorKind::ManifestInvalid,
                        fmt::format("the original volume {} has no pointer slot {}", file.string(),
                                    entry.slot));
        std::vector<std::uint8_t> data =
            archive.ReadEntry(archive.Entries()[static_cast<std::size_t>(entry.slot - 1)]);
        if (Sha256Hex(data) != entry.sha256)
            throw Error(ErrorKind::ManifestInvalid,
                        fmt::format("pointer slot {} of the original volume {} no longer holds "
                                    "the bytes the manifest records (sha256)",
                                    entry.slot, file.string()));
        return data;
    }

private:
    std::map<std::int32_t, std::filesystem::path> files_;
    std::map<std::int32_t, std::unique_ptr<TUnAld>> archives_;
};

// The edited picture encoded back to its recorded kind, from the file's bytes (read here when
// there are none).
std::vector<std::uint8_t> EncodedBack(const ManifestEntry& entry, const std::filesystem::path& file,
                                      std::vector<std::uint8_t> bytes) {
    if (bytes.empty())
        bytes = ReadWholeFile(file, kMaxPictureFileSize);
    PictureFile picture;
    try {
        picture = ReadPictureFile(bytes);
    } catch (const Error& e) {
        throw e.Restated(fmt::format("{} cannot be read back: {}", file.string(), e.Reason()), {});
    }
    if (picture.info.format != PictureFormat::Png && picture.info.format != PictureFormat::Bmp)
        throw Error(ErrorKind::NotAPicture,
                    fmt::format("{} is no PNG or BMP picture", file.string()));
    const bool indexed_png = picture.info.format == PictureFormat::Png && picture.bitmap.bits == 8;
    const RecordedPicture& recorded = *entry.picture;
    try {
        return EncodeRecorded(picture.bitmap, indexed_png, recorded);
    } catch (const Error& e) {
        throw e.Restated(fmt::format("{} cannot be written back as {}: {}", file.string(),
                                     RecordedKindName(recorded.format), e.Reason()),
                         {});
    }
}

EntrySource SourceOf(const ManifestEntry& entry, const std::filesystem::path& folder) {
    EntrySource source;
    source.file = Resolved(entry.file, folder);
    struct stat st {};
    if (::stat(source.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Error(ErrorKind::CannotOpen,
                    fmt::format("the file {} is missing or no regular file", source.file.string()));
    source.filetime =
        entry.filetime
            ? *entry.filetime
            : FileTimeFromUnix(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    if (entry.conversion == EntryConversion::Raw)
        return source; // changed or not, the file holds the bytes to store
    // The file is read once: its digest tells whether it changed, and a changed picture is
    // encoded back from the same bytes. One too large to be a picture is only hashed.
    std::vector<std::uint8_t> bytes;
    std::string digest;
    if (st.st_size <= kMaxPictureFileSize) {
        bytes = ReadWholeFile(source.file, kMaxPictureFileSize);
        digest = Sha256Hex(bytes);
    } else {
        digest = FileSha256Hex(source.file);
    }
    const bool unchanged =
        !entry.sha256.empty() && !entry.file_sha256.empty() && digest == entry.file_sha256;
    if (unchanged) {
        source.from = EntrySource::From::Original;
        return source;
    }
    if (entry.conversion == EntryConversion::Text)
        throw Error(ErrorKind::ManifestInvalid,
                    fmt::format("{} was changed: scenario text is not turned back into a "
                                "scenario file (extract it with --raw to edit its bytes)",
                                source.file.string()));
    source.from = EntrySource::From::Encoded;
    source.encoded = EncodedBack(entry, source.file, std::move(bytes));
    return source;
}

} // namespace

PackSummary PackManifest(const ExtractManifest& manifest,
                         const std::filesystem::path& manifest_path,
                         const std::filesystem::path& output_folder,
                         const std::function<void(const Error&)>& on_refused) {
    const std::filesystem::path folder = manifest_path.parent_path();

    // Every entry is checked, on a few threads, before anything is written; the refusals are
    // then told in link order.
    const std::size_t count = manifest.entries.size();
    std::vector<EntrySource> sources(count);
    std::vector<std::optional<Error>> refusals(count);
    std::vector<std::exception_ptr> failures(count);
    ForEachOnThreads(count, [&](std::size_t i) {
        try {
            sources[i] = SourceOf(manifest.entries[i], folder);
        } catch (const Error& e) {
            refusals[i] = e.Restated(e.Reason(), manifest_path, manifest.entries[i].Label());
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    bool refused = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (failures[i])
            std::rethrow_exception(failures[i]);
        if (refusals[i]) {
            on_refused(*refusals[i]);
            refused = true;
        }
    }
    if (refused)
        return {};

    PackSummary summary;
    OriginalVolumes originals(manifest, folder);
    const ArchiveLayout layout = manifest.kind == akAld ? ArchiveLayout::Ald : ArchiveLayout::Dat;
    std::vector<SetVolumeTarget> targets;
    for (const ManifestVolume& volume : manifest.volumes) {
        targets.push_back({volume.number, output_folder / volume.file.filename()});
        summary.volumes.push_back(targets.back().target);
    }
    std::vector<SetLink> links;
    links.reserve(manifest.entries.size());
    for (const ManifestEntry& entry : manifest.entries)
        links.push_back({entry.link, entry.volume});
    // The volumes are rebuilt from files that stay where they are, so the pack does not wait
    // for the disk, as tar does not: that wait took longer than the rest of the pack. Each
    // volume still appears whole under its name or not at all.
    ArchiveSetWriter writer(layout, targets, links, Durability::Atomic);
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        const ManifestEntry& entry = manifest.entries[i];
        const EntrySource& source = sources[i];
        // The recorded header length where it still holds the name (an edited, longer name
        // takes the length its tools give it).
        std::optional<std::uint32_t> header_length;
        if (layout == ArchiveLayout::Ald &&
            entry.header_length >= AldHeaderLength(entry.name.size()))
            header_length = entry.header_length;
        try {
            switch (source.from) {
            case EntrySource::From::File:
                writer.AddEntryFromFile(entry.link, entry.name, source.filetime, source.file,
                                        header_length);
                ++summary.as_files;
                break;
            case EntrySource::From::Original:
                writer.AddEntry(entry.link, entry.name, source.filetime, originals.Bytes(entry),
                                header_length);
                ++summary.original;
                break;
            case EntrySource::From::Encoded:
                writer.AddEntry(entry.link, entry.name, source.filetime, source.encoded,
                                header_length);
                ++summary.re_encoded;
                break;
            }
        } catch (const Error& e) {
            throw e.Restated(e.Reason(), e.File().empty() ? manifest_path : e.File(),
                             entry.Label());
        }
    }
    writer.Commit();
    summary.entries = manifest.entries.size();
    return summary;
}

} // namespace tessaly
