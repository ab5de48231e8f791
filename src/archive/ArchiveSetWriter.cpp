/*
 * Checks a whole set of volumes against its links, then spreads the entries over one
 * `ArchiveWriter` per volume. The constructor sorts the links, derives how many entries each
 * volume gets and one link table that goes to all of them, and creates the writers. `order_` and
 * `next_` then form a cursor: an add call goes through `Next`, which accepts just the link number
 * that is due and returns the writer of its volume. `volume_numbers_` and `writers_` run in
 * parallel in the caller's order, so an index found in one is used in the other. `Commit` needs
 * the cursor at the end.
 */
#include "archive/ArchiveSetWriter.h"

#include "base/Error.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaly {
namespace {

[[noreturn]] void Refuse(std::span<const SetVolumeTarget> volumes, const std::string& reason) {
    throw Error(reason, volumes.empty() ? std::filesystem::path() : volumes.front().target);
}

} // namespace

ArchiveSetWriter::ArchiveSetWriter(ArchiveLayout layout, std::span<const SetVolumeTarget> volumes,
                                   std::span<const SetLink> links, Durability durability)
    : order_(links.begin(), links.end()) {
    // `Next` and `Commit` use `writers_.front()` for their errors, so they rely on at least one
    // volume.
    if (volumes.empty())
        throw Error("a set needs at least one volume");
    for (const SetVolumeTarget& volume : volumes) {
        if (volume.volume < 1 || volume.volume > 255)
            Refuse(volumes, fmt::format("volume {} is out of range; a volume number is 1 to 255",
                                        volume.volume));
        if (std::find(volume_numbers_.begin(), volume_numbers_.end(), volume.volume) !=
            volume_numbers_.end())
            Refuse(volumes, fmt::format("volume {} is given twice", volume.volume));
        volume_numbers_.push_back(volume.volume);
    }
    std::sort(order_.begin(), order_.end(),
              [](const SetLink& a, const SetLink& b) { return a.link < b.link; });
    // After the sort equal link numbers are neighbours, so comparing with the previous one finds
    // every duplicate.
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (order_[i].link < 1)
            Refuse(volumes, fmt::format("link {}: a link number is 1 or more", order_[i].link));
        if (i > 0 && order_[i].link == order_[i - 1].link)
            Refuse(volumes, fmt::format("link {} is given twice", order_[i].link));
        if (std::find(volume_numbers_.begin(), volume_numbers_.end(), order_[i].volume) ==
            volume_numbers_.end())
            Refuse(volumes, fmt::format("link {} is in volume {}, which is not among the "
                                        "volumes to write",
                                        order_[i].link, order_[i].volume));
    }
    // The table reaches to the highest link number, not the number of links: links 1, 2 and 5 give
    // 5 records, and 3 and 4 stay zero.
    const std::size_t link_count =
        order_.empty() ? 0 : static_cast<std::size_t>(order_.back().link);
    // Checked before the table is allocated, so a huge link number is not turned into a huge
    // allocation.
    if (link_count > kMaxAldEntries)
        Refuse(volumes, fmt::format("link {} is past the {} link numbers a link table holds",
                                    link_count, kMaxAldEntries));

    // The one table of every volume: each volume's files take its slots in link order.
    std::vector<LinkRecord> table(link_count);
    std::vector<std::size_t> counts(volume_numbers_.size(), 0);
    for (const SetLink& link : order_) {
        const auto v = static_cast<std::size_t>(
            std::find(volume_numbers_.begin(), volume_numbers_.end(), link.volume) -
            volume_numbers_.begin());
        // Counting before storing makes slots start at 1. With links 1 and 5 in volume 1 and link
        // 2 in volume 2, the records are {1, 1}, {2, 1}, zero, zero, {1, 2}. The clamp keeps a
        // larger count from wrapping round to a small slot number.
        ++counts[v];
        table[static_cast<std::size_t>(link.link) - 1] = {
            static_cast<std::uint8_t>(link.volume),
            static_cast<std::uint16_t>(std::min<std::size_t>(counts[v], 0xFFFF))};
    }
    writers_.reserve(volumes.size());
    for (std::size_t v = 0; v < volumes.size(); ++v)
        writers_.push_back(std::make_unique<ArchiveWriter>(
            volumes[v].target, layout, volumes[v].volume, counts[v], table, durability));
}

ArchiveSetWriter::~ArchiveSetWriter() = default;

ArchiveWriter& ArchiveSetWriter::Next(std::int32_t link) {
    if (next_ >= order_.size())
        throw Error(fmt::format("link {}: every link number already has its entry", link),
                    writers_.front()->target());
    const SetLink& expected = order_[next_];
    if (link != expected.link)
        throw Error(fmt::format("link {} was given where link {} comes next", link, expected.link),
                    writers_.front()->target());
    // The cursor moves before the volume takes the entry, so a link number cannot be offered
    // twice, even when its add call throws.
    ++next_;
    const auto v = static_cast<std::size_t>(
        std::find(volume_numbers_.begin(), volume_numbers_.end(), expected.volume) -
        volume_numbers_.begin());
    return *writers_[v];
}

void ArchiveSetWriter::AddEntry(std::int32_t link, std::string_view name, std::uint64_t filetime,
                                std::span<const std::uint8_t> data,
                                std::optional<std::uint32_t> header_length) {
    ArchiveWriter& writer = Next(link);
    try {
        writer.AddEntry(name, filetime, data, header_length);
    } catch (const Error& e) {
        // The volume's writer numbers entries within its own file, so the set's link number is
        // added: link 5 may be entry 2 there.
        throw e.Restated(fmt::format("{} (link {})", e.Reason(), link), e.File(), e.Entry());
    }
}

void ArchiveSetWriter::AddEntryFromFile(std::int32_t link, std::string_view name,
                                        std::uint64_t filetime, const std::filesystem::path& source,
                                        std::optional<std::uint32_t> header_length) {
    ArchiveWriter& writer = Next(link);
    try {
        writer.AddEntryFromFile(name, filetime, source, header_length);
    } catch (const Error& e) {
        throw e.Restated(fmt::format("{} (link {})", e.Reason(), link), e.File(), e.Entry());
    }
}

void ArchiveSetWriter::Commit() {
    if (next_ != order_.size())
        throw Error(fmt::format("link {} has no entry", order_[next_].link),
                    writers_.front()->target());
    // Sorts indices, since `volume_numbers_` and `writers_` must stay in step: volumes given as 3,
    // 1, 2 are committed through indices 1, 2, 0.
    std::vector<std::size_t> by_volume(writers_.size());
    for (std::size_t v = 0; v < by_volume.size(); ++v)
        by_volume[v] = v;
    std::sort(by_volume.begin(), by_volume.end(), [&](std::size_t a, std::size_t b) {
        return volume_numbers_[a] < volume_numbers_[b];
    });
    for (const std::size_t v : by_volume)
        writers_[v]->Commit();
}

void WriteArchiveSet(ArchiveLayout layout, std::span<const SetVolumeTarget> volumes,
                     std::span<const SetEntryToWrite> entries) {
    std::vector<const SetEntryToWrite*> order;
    order.reserve(entries.size());
    std::vector<SetLink> links;
    links.reserve(entries.size());
    for (const SetEntryToWrite& entry : entries) {
        order.push_back(&entry);
        links.push_back({entry.link, entry.volume});
    }
    ArchiveSetWriter writer(layout, volumes, links);
    // The constructor has refused duplicate link numbers by now, so this order is unique and is
    // the one `Next` expects.
    std::sort(order.begin(), order.end(),
              [](const auto* a, const auto* b) { return a->link < b->link; });
    for (const SetEntryToWrite* entry : order)
        writer.AddEntry(entry->link, entry->name, entry->filetime, entry->data,
                        entry->header_length);
    writer.Commit();
}

} // namespace tessaly
