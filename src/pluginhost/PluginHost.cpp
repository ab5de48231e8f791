#include "pluginhost/PluginHost.h"

#include "base/Error.h"
#include "base/ReadOnlyFile.h"
#include "picture/PictureDecoder.h"
#include "picture/dib/Dib.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <fnmatch.h>
#include <malloc.h>
#include <optional>
#include <system_error>

namespace tessaly {

namespace {

constexpr std::size_t kInfoBuffer = 256;
// The largest picture side the decoders of the project take, too.
constexpr std::int64_t kMaxSide = 16384;

// A plug-in's memory block, freed with free() when this goes away.
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<void, FreeBlock>;

// The bytes of a malloc block as far as the allocator knows its size: at least what the plug-in
// asked for, often more. Only an upper limit for what its header declares.
std::span<const std::uint8_t> BlockBytes(const Block& block) {
    if (!block)
        return {};
    return {static_cast<const std::uint8_t*>(block.get()), malloc_usable_size(block.get())};
}

std::string PluginInfo(SusieGetPluginInfoFunc get_info, std::int32_t number) {
    std::array<char, kInfoBuffer> buffer{};
    get_info(number, buffer.data(), static_cast<std::int32_t>(kInfoBuffer - 1));
    buffer.back() = '\0';
    return buffer.data();
}

std::string UpperAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool HasWildcard(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

// The files that the pattern names, in name order: no folders, no hidden files.
std::vector<std::string> MatchingFiles(const std::string& pattern) {
    const std::size_t slash = pattern.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    const std::string name = pattern.substr(folder.size());
    std::vector<std::string> names;
    if (name.empty())
        return names;
    std::error_code ec;
    // A file's own path names that file, even when its name holds a wildcard character.
    const bool is_file = std::filesystem::is_regular_file(pattern, ec);
    if (is_file || !HasWildcard(name)) {
        if (is_file && name[0] != '.')
            names.push_back(pattern);
        return names;
    }
    const std::filesystem::path where =
        folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    std::filesystem::directory_iterator it(where, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
            return names;
        throw Error(ErrorKind::CannotOpen, fmt::format("Cannot search for plug-ins in {}: {}",
                                                       where.string(), ec.message()))
            .WithSystemError(ec.value());
    }
    for (const auto& entry : it) {
        const std::string found = entry.path().filename().string();
        if (found.empty() || found[0] == '.')
            continue;
        std::error_code type_ec;
        if (entry.is_directory(type_ec))
            continue;
        if (fnmatch(name.c_str(), found.c_str(), FNM_CASEFOLD) == 0)
            names.push_back(found);
    }
    std::sort(names.begin(), names.end());
    for (std::string& found : names)
        found = folder + found;
    return names;
}

// Widens a colour field of `width` bits to 8 by repeating its bits, so 0 stays 0 and the
// maximum becomes 255.
std::uint8_t Widen(std::uint32_t value, int width) {
    if (width <= 0)
        return 0;
    if (width >= 8)
        return static_cast<std::uint8_t>(value >> (width - 8));
    std::uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
        out = (out << width) | value;
        filled += width;
    }
    return static_cast<std::uint8_t>(out >> (filled - 8));
}

struct Field {
    int shift = 0;
    int width = 0;
    std::uint32_t mask = 0;
};
Field FieldOf(std::uint32_t mask) {
    Field field;
    field.mask = mask;
    if (mask == 0)
        return field;
    while (((mask >> field.shift) & 1) == 0)
        ++field.shift;
    while (field.shift + field.width < 32 && ((mask >> (field.shift + field.width)) & 1) != 0)
        ++field.width;
    return field;
}
std::uint8_t Extract(std::uint32_t pixel, const Field& field) {
    return Widen((pixel & field.mask) >> field.shift, field.width);
}

// The bitmap-info header at the start of a plug-in's header block, when its size field is at
// least 40 and the block holds that much.
std::optional<BitmapInfoHeader> ReadHeader(std::span<const std::uint8_t> header) {
    std::optional<BitmapInfoHeader> fields = BitmapInfoHeader::Read(header);
    if (fields && (fields->biSize < BitmapInfoHeader::kSize || fields->biSize > header.size()))
        return std::nullopt;
    return fields;
}

// `count` entries of the colour table after the header; entries past the block are black.
std::vector<PaletteEntry> ReadColourTable(std::span<const std::uint8_t> header,
                                          const BitmapInfoHeader& fields, std::uint32_t count) {
    std::vector<PaletteEntry> palette(count);
    ReadDibColourTable(header, fields.biSize, palette);
    return palette;
}

// The palette size of the header: colours used, or 2 to the power of the bit count; 0 for no
// palette.
std::uint32_t PaletteCount(const BitmapInfoHeader& fields) {
    if (fields.biBitCount > 8)
        return 0;
    const std::uint32_t count =
        fields.biClrUsed != 0 ? fields.biClrUsed : std::uint32_t{1} << fields.biBitCount;
    return count >= 1 && count <= 256 ? count : 0;
}

} // namespace

TSusiePlugIn::~TSusiePlugIn() {
    UnloadPlugIns();
}

int TSusiePlugIn::LoadPlugIns(const std::string& pattern) {
    int count = 0;
    for (const std::string& path : MatchingFiles(pattern)) {
        auto plug = std::make_unique<TPlug>();
        plug->FilePath = path;
        const bool loaded_already =
            std::any_of(PlugList.begin(), PlugList.end(),
                        [&](const std::unique_ptr<TPlug>& p) { return p->FilePath == path; });
        plug->Module = SharedLibrary::Open(path);
        bool rejected = !plug->Module;
        if (!rejected) {
            plug->GetPluginInfo = plug->Module.SymbolAs<SusieGetPluginInfoFunc>("GetPluginInfo");
            rejected = plug->GetPluginInfo == nullptr;
        }
        if (!rejected) {
            plug->ApiVersion = PluginInfo(plug->GetPluginInfo, 0);
            plug->About = PluginInfo(plug->GetPluginInfo, 1);
            plug->TypeName = PluginInfo(plug->GetPluginInfo, 3);
            plug->Extensions = UpperAscii(PluginInfo(plug->GetPluginInfo, 2));
            rejected = plug->ApiVersion != "00IN";
        }
        if (!rejected) {
            plug->GetPictureInfo = plug->Module.SymbolAs<SusieGetPictureInfoFunc>("GetPictureInfo");
            plug->IsSupported = plug->Module.SymbolAs<SusieIsSupportedFunc>("IsSupported");
            plug->GetPicture = plug->Module.SymbolAs<SusieGetPictureFunc>("GetPicture");
            plug->GetPreview = plug->Module.SymbolAs<SusieGetPreviewFunc>("GetPreview");
            plug->PictureState =
                plug->Module.SymbolAs<TessalyPictureStateFunc>("TessalyPictureState");
            // A plug-in that cannot decode would only ever be passed over.
            rejected = plug->GetPicture == nullptr;
        }
        if (loaded_already || rejected)
            continue; // the record and its library go away here
        PlugList.push_back(std::move(plug));
        ++count;
    }
    return count;
}

void TSusiePlugIn::UnloadPlugIns() {
    PlugList.clear();
}

TPlug* TSusiePlugIn::GetPlug(int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= PlugList.size())
        return nullptr;
    return PlugList[static_cast<std::size_t>(position)].get();
}

int TSusiePlugIn::GetPictureFromFile(const std::filesystem::path& file_name, Bitmap* bitmap) {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(file_name, kMaxPictureFileSize);
    return GetPictureFromMemory(bytes.data(), static_cast<std::int64_t>(bytes.size()), bitmap);
}

int TSusiePlugIn::GetPictureFromMemory(const void* data, std::int64_t length, Bitmap* bitmap) {
    if (data == nullptr || bitmap == nullptr || length < 0)
        return 0;
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data),
                                              static_cast<std::size_t>(length));
    return Decoded(DecodeFromMemory(bytes, *bitmap)) ? -1 : 0;
}

DecodeStatus TSusiePlugIn::DecodeFromMemory(std::span<const std::uint8_t> data, Bitmap& bitmap) {
    if (data.data() == nullptr)
        return DecodeStatus::Refused;
    for (const std::unique_ptr<TPlug>& plug : PlugList) {
        void* info_block = nullptr;
        void* pixel_block = nullptr;
        const std::int32_t result = plug->GetPicture(
            reinterpret_cast<const char*>(data.data()), static_cast<std::intptr_t>(data.size()),
            SPI_INPUT_MEMORY, &info_block, &pixel_block, &ProgressCallback,
            reinterpret_cast<std::intptr_t>(this));
        if (result != SPI_SUCCESS)
            continue;
        const Block info(info_block);
        const Block pixels(pixel_block);
        // Asked at once, on this thread, before anything else can call the plug-in.
        const std::uint32_t state = plug->PictureState ? plug->PictureState() : 0;
        // A header that describes no picture counts as not decoded; the next plug-in is asked.
        // One that declares more than its blocks hold is the plug-in's fault, told as such.
        try {
            if (BitmapFromSusie(BlockBytes(info), BlockBytes(pixels), bitmap,
                                (state & TESSALY_PICTURE_ALPHA) != 0))
                return (state & TESSALY_PICTURE_DAMAGED) != 0 ? DecodeStatus::Damaged
                                                              : DecodeStatus::Complete;
        } catch (const Error& e) {
            throw e.Restated(e.Reason(), plug->FilePath);
        }
    }
    return DecodeStatus::Refused;
}

int TSusiePlugIn::GetPictureFromStream(std::span<const std::uint8_t> stream, std::int64_t length,
                                       Bitmap* bitmap) {
    const std::int64_t available = static_cast<std::int64_t>(stream.size());
    return GetPictureFromMemory(stream.data(), std::clamp<std::int64_t>(length, 0, available),
                                bitmap);
}

std::int32_t TSusiePlugIn::ProgressCallback(std::int32_t nNum, std::int32_t nDenom,
                                            std::intptr_t lData) {
    auto* host = reinterpret_cast<TSusiePlugIn*>(lData);
    if (host != nullptr && host->OnWorking)
        host->OnWorking(*host, nNum, nDenom);
    return 0;
}

std::vector<PaletteEntry> PaletteFromHeader(std::span<const std::uint8_t> header) {
    const std::optional<BitmapInfoHeader> fields = ReadHeader(header);
    if (!fields)
        return {};
    return ReadColourTable(header, *fields, PaletteCount(*fields));
}

bool BitmapFromSusie(std::span<const std::uint8_t> header_block,
                     std::span<const std::uint8_t> pixel_block, Bitmap& bitmap, bool own_alpha) {
    std::span<const std::uint8_t> header = header_block;
    const std::optional<BitmapInfoHeader> read = ReadHeader(header);
    if (!read)
        return false;
    const BitmapInfoHeader& fields = *read;
    const int bpp = fields.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    const bool bitfields = fields.biCompression == kBiBitfields && (bpp == 16 || bpp == 32);
    if (fields.biCompression != kBiRgb && !bitfields)
        return false;
    const std::int64_t width = fields.biWidth;
    const std::int64_t height =
        fields.biHeight < 0 ? -std::int64_t{fields.biHeight} : fields.biHeight;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        return false;
    const bool top_down = fields.biHeight < 0;

    // Only what the header declares is read: the header with its colour table (or the masks
    // after a 40-byte header), and the rows its size and bit count give, or its image size when
    // that is smaller. The blocks' sizes only confirm that those fit; a header that declares
    // more than its block holds is refused before anything is read past its 40 bytes.
    const std::uint32_t palette_count = PaletteCount(fields);
    std::size_t table_bytes = 0;
    if (bpp <= 8)
        table_bytes = 4 * std::size_t{palette_count != 0 ? palette_count : 1u << bpp};
    else if (bitfields && fields.biSize < BitmapInfoHeader::kSize + 12)
        table_bytes = 12;
    const std::size_t declared_header = std::size_t{fields.biSize} + table_bytes;
    if (declared_header > header_block.size())
        throw Error(ErrorKind::PlugInFailed,
                    fmt::format("the plug-in's header declares {} bytes ({} of header, {} of "
                                "colour table or masks), more than its header block holds",
                                declared_header, fields.biSize, table_bytes));
    header = header_block.first(declared_header);

    // The rows as the plug-in laid them out, zeros past a smaller image size; a row cut off is
    // completed in `partial`.
    const std::size_t row_size =
        DibRowSize(static_cast<std::size_t>(width), static_cast<std::size_t>(bpp));
    const std::size_t section = row_size * static_cast<std::size_t>(height);
    const std::size_t take =
        fields.biSizeImage != 0 ? std::min<std::size_t>(fields.biSizeImage, section) : section;
    if (take > pixel_block.size())
        throw Error(ErrorKind::PlugInFailed,
                    fmt::format("the plug-in's header declares {} × {} pixels of {} bits, {} "
                                "bytes of rows, more than its pixel block holds",
                                width, height, bpp, take));
    const std::span<const std::uint8_t> pixels = pixel_block.first(take);
    std::vector<std::uint8_t> partial(row_size, 0);
    const auto row_bytes = [&](std::int64_t source_row) -> const std::uint8_t* {
        const std::size_t start = row_size * static_cast<std::size_t>(source_row);
        if (start + row_size <= take)
            return pixels.data() + start;
        std::fill(partial.begin(), partial.end(), 0);
        if (start < take)
            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(start), take - start,
                        partial.begin());
        return partial.data();
    };

    Field red, green, blue;
    if (bpp == 16) {
        red = FieldOf(0x7C00);
        green = FieldOf(0x03E0);
        blue = FieldOf(0x001F);
    }
    if (bitfields) {
        // The three masks follow the 40-byte header (or stand at that place in a larger one);
        // any cut off by the end of the block is 0.
        const DibMasks masks = ReadDibMasks(header, false);
        red = FieldOf(masks.red);
        green = FieldOf(masks.green);
        blue = FieldOf(masks.blue);
    }

    Bitmap out;
    const int out_bits = bpp <= 8 ? 8 : bpp == 32 ? 32 : 24;
    const auto source_row = [&](std::int64_t y) {
        return row_bytes(top_down ? y : height - 1 - y);
    };
    // 8-bit, 24-bit and plain 32-bit rows are the bitmap's rows as they stand.
    const bool whole_rows = bpp == 8 || bpp == 24 || (bpp == 32 && !bitfields);
    if (whole_rows)
        out.reset_from_rows(static_cast<int>(width), static_cast<int>(height), out_bits,
                            source_row);
    else
        out.reset(static_cast<int>(width), static_cast<int>(height), out_bits);
    if (bpp <= 8) {
        // A colours-used count out of range still leaves the table the bit count sizes.
        const std::vector<PaletteEntry> palette = ReadColourTable(
            header, fields, palette_count != 0 ? palette_count : std::uint32_t{1} << bpp);
        std::copy(palette.begin(), palette.end(), out.palette.begin());
    }
    for (std::int64_t y = 0; y < height && !whole_rows; ++y) {
        const std::uint8_t* src = source_row(y);
        std::uint8_t* dst = out.row(static_cast<int>(y));
        switch (bpp) {
        case 1:
        case 4:
            for (std::int64_t x = 0; x < width; ++x) {
                const std::int64_t bit = x * bpp;
                const int shift = 8 - bpp - static_cast<int>(bit % 8);
                dst[x] = static_cast<std::uint8_t>((src[bit / 8] >> shift) & ((1 << bpp) - 1));
            }
            break;
        case 16:
            for (std::int64_t x = 0; x < width; ++x, dst += 3) {
                const std::uint32_t pixel = src[2 * x] | (src[2 * x + 1] << 8);
                dst[0] = Extract(pixel, blue);
                dst[1] = Extract(pixel, green);
                dst[2] = Extract(pixel, red);
            }
            break;
        case 32: // with bit fields
            for (std::int64_t x = 0; x < width; ++x, dst += 4) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, src + 4 * x, 4);
                dst[0] = Extract(pixel, blue);
                dst[1] = Extract(pixel, green);
                dst[2] = Extract(pixel, red);
                dst[3] = 255;
            }
            break;
        }
    }
    if (bpp == 32 && !bitfields && !own_alpha)
        OpaqueWhenAlphaUnused(out);
    bitmap = std::move(out);
    return true;
}

DecodeStatus DecodePictureWithPlugIn(const std::filesystem::path& plugin_path,
                                     std::span<const std::uint8_t> data, Bitmap& bitmap) {
    TSusiePlugIn host;
    host.LoadPlugIns(plugin_path.string());
    return host.DecodeFromMemory(data, bitmap);
}

bool DecodeWithPlugIn(const std::filesystem::path& plugin_path, std::span<const std::uint8_t> data,
                      Bitmap& bitmap) {
    return Decoded(DecodePictureWithPlugIn(plugin_path, data, bitmap));
}

} // namespace tessaly
