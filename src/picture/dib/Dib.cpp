/*
 * Converts DIB and BMP headers between plain structs and bytes at fixed offsets, so struct padding
 * never reaches a file. The readers report short input through their result, either as nullopt or
 * as a flag beside partly filled values. The header and colour table writers test the output span
 * before storing anything and throw when it is too short. Offsets in the DIB functions count from
 * the info header, so a caller holding a whole BMP file first skips its 14-byte file header.
 */
#include "picture/dib/Dib.h"

#include "base/ByteReader.h"
#include "base/Error.h"

#include <algorithm>
#include <fmt/format.h>

namespace tessaly {

namespace {

constexpr std::uint32_t kLcsSrgb = 0x73524742; // 'sRGB'
constexpr std::uint32_t kLcsGmImages = 4;

// Only a lower bound: a longer span passes, so a caller may hand over the whole rest of a file
// buffer.
void CheckRoom(std::span<std::uint8_t> out, std::size_t size) {
    if (out.size() < size)
        throw Error(fmt::format("DIB header buffer of {} bytes is too small", out.size()));
}

} // namespace

bool IsBmp(std::span<const std::uint8_t> data) {
    return data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
}

std::optional<BmpFileHeader> ReadBmpFileHeader(std::span<const std::uint8_t> data) {
    // The signature test alone accepts 2 bytes, so the length is checked too before the fixed
    // reads.
    if (!IsBmp(data) || data.size() < kBmpFileHeaderSize)
        return std::nullopt;
    ByteReader in(data, 2);
    BmpFileHeader header;
    header.file_size = in.u32();
    // Read only to move from byte 6 to byte 10, where the pixel offset is stored.
    in.u32(); // two reserved words
    header.pixel_offset = in.u32();
    return header;
}

void StoreBmpFileHeader(const BmpFileHeader& header, std::span<std::uint8_t> out) {
    CheckRoom(out, kBmpFileHeaderSize);
    std::uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    put_u32(p + 2, header.file_size);
    put_u32(p + 6, 0);
    put_u32(p + 10, header.pixel_offset);
}

std::optional<std::uint32_t> DibHeaderSize(std::span<const std::uint8_t> dib) {
    std::uint32_t size = 0;
    if (!ByteReader(dib).try_u32(size))
        return std::nullopt;
    return size;
}

std::optional<BitmapInfoHeader> BitmapInfoHeader::Read(std::span<const std::uint8_t> dib) {
    if (dib.size() < kSize)
        return std::nullopt;
    ByteReader in(dib);
    BitmapInfoHeader h;
    h.biSize = in.u32();
    // The cast keeps the bit pattern, which lets the height carry its sign: 0xFFFFFFFE becomes -2,
    // two rows stored top-down.
    h.biWidth = static_cast<std::int32_t>(in.u32());
    h.biHeight = static_cast<std::int32_t>(in.u32());
    h.biPlanes = in.u16();
    h.biBitCount = in.u16();
    h.biCompression = in.u32();
    h.biSizeImage = in.u32();
    h.biXPelsPerMeter = static_cast<std::int32_t>(in.u32());
    h.biYPelsPerMeter = static_cast<std::int32_t>(in.u32());
    h.biClrUsed = in.u32();
    h.biClrImportant = in.u32();
    return h;
}

void BitmapInfoHeader::Store(std::span<std::uint8_t> out) const {
    CheckRoom(out, kSize);
    std::uint8_t* p = out.data();
    put_u32(p + 0, biSize);
    put_u32(p + 4, static_cast<std::uint32_t>(biWidth));
    put_u32(p + 8, static_cast<std::uint32_t>(biHeight));
    put_u16(p + 12, biPlanes);
    put_u16(p + 14, biBitCount);
    put_u32(p + 16, biCompression);
    put_u32(p + 20, biSizeImage);
    put_u32(p + 24, static_cast<std::uint32_t>(biXPelsPerMeter));
    put_u32(p + 28, static_cast<std::uint32_t>(biYPelsPerMeter));
    put_u32(p + 32, biClrUsed);
    put_u32(p + 36, biClrImportant);
}

DibMasks ReadDibMasks(std::span<const std::uint8_t> dib, bool with_alpha) {
    ByteReader in(dib, BitmapInfoHeader::kSize);
    DibMasks masks;
    masks.red = in.u32();
    masks.green = in.u32();
    masks.blue = in.u32();
    if (with_alpha)
        masks.alpha = in.u32();
    // Without alpha the masks end at byte 52, with it at byte 56. A 52-byte `dib` is therefore
    // complete only when alpha was not asked for.
    masks.complete = dib.size() >= BitmapInfoHeader::kSize && !in.overrun();
    return masks;
}

void StoreBitmapV5Header(const BitmapInfoHeader& header, const DibMasks& masks,
                         std::span<std::uint8_t> out) {
    CheckRoom(out, kBitmapV5HeaderSize);
    header.Store(out);
    std::uint8_t* v5 = out.data();
    // Clears bytes 40 to 123, which may hold old data in the caller's buffer. It has to come
    // before the masks and constants below, or it would wipe them.
    std::fill(v5 + BitmapInfoHeader::kSize, v5 + kBitmapV5HeaderSize, std::uint8_t{0});
    put_u32(v5 + 40, masks.red);
    put_u32(v5 + 44, masks.green);
    put_u32(v5 + 48, masks.blue);
    put_u32(v5 + 52, masks.alpha);
    put_u32(v5 + 56, kLcsSrgb);
    // Endpoints and gamma (bytes 60-107) are unused with sRGB.
    put_u32(v5 + 108, kLcsGmImages);
    // Profile data, profile size and reserved stay 0.
}

bool ReadDibColourTable(std::span<const std::uint8_t> dib, std::size_t offset,
                        std::span<PaletteEntry> out) {
    ByteReader in(dib);
    // An offset past the end reads nothing: every entry is black.
    const bool at = in.seek(offset);
    for (PaletteEntry& entry : out) {
        entry.b = at ? in.u8() : 0;
        entry.g = at ? in.u8() : 0;
        entry.r = at ? in.u8() : 0;
        // The reserved byte is dropped but must be consumed to reach the next entry. It counts as
        // part of the table, so 256 entries need 1024 bytes after `offset`.
        if (at)
            in.u8();
    }
    return at && !in.overrun();
}

void StoreDibColourTable(std::span<const PaletteEntry> entries, std::span<std::uint8_t> out) {
    CheckRoom(out, 4 * entries.size());
    std::uint8_t* quad = out.data();
    for (const PaletteEntry& entry : entries) {
        quad[0] = entry.b;
        quad[1] = entry.g;
        quad[2] = entry.r;
        quad[3] = 0;
        quad += 4;
    }
}

void OpaqueWhenAlphaUnused(Bitmap& bitmap) {
    bool any = false;
    // Starts at the alpha byte of the first B, G, R, A pixel and stops at the first nonzero one.
    // The depth is not tested here, so the caller must pass 32-bit pixels.
    for (std::size_t i = 3; i < bitmap.pixels.size() && !any; i += 4)
        any = bitmap.pixels[i] != 0;
    if (!any)
        for (std::size_t i = 3; i < bitmap.pixels.size(); i += 4)
            bitmap.pixels[i] = 255;
}

} // namespace tessaly
