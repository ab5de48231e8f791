#include "animation/GifWriter.h"

#include "animation/FrameDifference.h"
#include "base/Error.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <gif_lib.h>
#include <memory>
#include <optional>

namespace tessaly {
namespace {

// Offsets in the file: the 13 bytes of signature and screen descriptor, then the global
// colour table of 256 entries.
constexpr std::size_t kScreenFlagsAt = 10;
constexpr std::size_t kGlobalTableAt = 13;
constexpr std::size_t kGlobalTableSize = 3 * 256;
constexpr std::uint8_t kGlobalTableFlag = 0x80;

// Colours as keys of the tables below: 0x01RRGGBB, one key for transparency, 0 for none.
constexpr std::uint32_t kNoKey = 0;
constexpr std::uint32_t kTransparentKey = 0x02000000;
std::uint32_t OpaqueKey(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return 0x01000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// A colour table of up to 256 entries in the order the colours were met, with a hash of them.
class ColourTable {
public:
    // The index of `key`, added when it is new; -1 when it is new and the table is full.
    int Find(std::uint32_t key) {
        std::size_t slot = ((key * 2654435761u) >> 22) & (kSlots - 1);
        for (;;) {
            if (keys_[slot] == key)
                return index_[slot];
            if (keys_[slot] == kNoKey) {
                if (size_ == 256)
                    return -1;
                keys_[slot] = key;
                index_[slot] = static_cast<std::uint8_t>(size_);
                colours_[static_cast<std::size_t>(size_)] = key;
                return size_++;
            }
            slot = (slot + 1) & (kSlots - 1);
        }
    }
    int Size() const { return size_; }
    // The index of the transparent entry, or NO_TRANSPARENT_COLOR.
    int TransparentIndex() const {
        for (int i = 0; i < size_; ++i)
            if (colours_[static_cast<std::size_t>(i)] == kTransparentKey)
                return i;
        return NO_TRANSPARENT_COLOR;
    }
    // The entries as R, G, B; the transparent one and those past the size black.
    void Store(GifColorType* out, int count) const {
        for (int i = 0; i < count; ++i) {
            const std::uint32_t key = i < size_ ? colours_[static_cast<std::size_t>(i)] : kNoKey;
            const bool opaque = (key & 0xFF000000u) == 0x01000000u;
            out[i].Red = opaque ? static_cast<GifByteType>(key >> 16) : 0;
            out[i].Green = opaque ? static_cast<GifByteType>(key >> 8) : 0;
            out[i].Blue = opaque ? static_cast<GifByteType>(key) : 0;
        }
    }

private:
    static constexpr std::size_t kSlots = 1024;
    std::array<std::uint32_t, kSlots> keys_{};
    std::array<std::uint8_t, kSlots> index_{};
    std::array<std::uint32_t, 256> colours_{};
    int size_ = 0;
};

// Writes the frame's colours as indexes of `table` into `index` (width × height bytes), adding
// the colours the table lacks; false when they do not fit.
bool MapFrame(const Bitmap& frame, ColourTable& table, std::vector<std::uint8_t>& index) {
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
    index.resize(count);
    const std::uint8_t* p = frame.pixels.data();
    std::uint8_t* out = index.data();
    if (frame.bits == 8) {
        // Each palette entry is looked up once.
        std::array<int, 256> of_entry;
        of_entry.fill(-1);
        for (std::size_t i = 0; i < count; ++i) {
            int& found = of_entry[p[i]];
            if (found < 0) {
                const PaletteEntry& e = frame.palette[p[i]];
                found = table.Find(OpaqueKey(e.r, e.g, e.b));
                if (found < 0)
                    return false;
            }
            out[i] = static_cast<std::uint8_t>(found);
        }
        return true;
    }
    const std::size_t bpp = static_cast<std::size_t>(frame.bytes_per_pixel());
    const bool alpha = frame.bits == 32;
    // Runs of one colour are looked up once.
    std::uint32_t last_key = kNoKey;
    int last = 0;
    for (std::size_t i = 0; i < count; ++i, p += bpp) {
        const std::uint32_t key =
            alpha && p[3] == 0 ? kTransparentKey : OpaqueKey(p[2], p[1], p[0]);
        if (key != last_key) {
            last = table.Find(key);
            if (last < 0)
                return false;
            last_key = key;
        }
        out[i] = static_cast<std::uint8_t>(last);
    }
    return true;
}

bool HasTransparency(const Bitmap& frame) {
    if (frame.bits != 32)
        return false;
    for (std::size_t i = 3; i < frame.pixels.size(); i += 4)
        if (frame.pixels[i] == 0)
            return true;
    return false;
}

int WriteBytes(GifFileType* gif, const GifByteType* data, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
struct MapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapPointer = std::unique_ptr<ColorMapObject, MapFreer>;

// A colour map of the table's entries, its size the power of two that holds them (2 at least).
MapPointer MakeMap(const ColourTable& table, int least = 2) {
    int count = least;
    while (count < table.Size())
        count *= 2;
    std::array<GifColorType, 256> colours{};
    table.Store(colours.data(), count);
    return MapPointer(GifMakeMapObject(count, colours.data()));
}

void Check(GifFileType* gif, int result) {
    if (result == GIF_ERROR)
        throw Error(fmt::format("cannot encode the GIF: {}", GifErrorString(gif->Error)));
}

// The hundredths of a second frame `k` is shown, so that frame k ends at (k + 1) / rate seconds
// rounded.
int DelayOf(std::size_t k, int rate) {
    const auto end = [rate](std::size_t n) {
        return static_cast<int>((n * 100 + static_cast<std::size_t>(rate) / 2) /
                                static_cast<std::size_t>(rate));
    };
    return end(k + 1) - end(k);
}

} // namespace

std::optional<std::vector<std::uint8_t>> AnimatedGifBytes(const FrameSequence& sequence,
                                                          const SaveProgress& progress) {
    CheckAnimationFrames(sequence);
    const Bitmap& first = *sequence.frames.front();
    const int width = first.width;
    const int height = first.height;
    const int rate = std::max(sequence.rate, 1);
    bool one_palette = true;
    bool transparent = false;
    for (const Bitmap* frame : sequence.frames) {
        one_palette = one_palette && frame->bits == 8 && frame->palette == first.palette;
        transparent = transparent || HasTransparency(*frame);
    }

    std::vector<std::uint8_t> out;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, WriteBytes, &error));
    if (!gif)
        throw Error(fmt::format("cannot encode the GIF: {}", GifErrorString(error)));
    EGifSetGifVersion(gif.get(), true);

    // The global table is written now and filled in at the end, once every frame that uses it
    // has added its colours; with one palette it is that palette, entry for entry.
    ColourTable global;
    {
        const MapPointer placeholder = MakeMap(ColourTable{}, 256);
        Check(gif.get(), EGifPutScreenDesc(gif.get(), width, height, 8, 0, placeholder.get()));
    }
    // Loop forever: the application extension NETSCAPE2.0, sub-block 1, count 0.
    const GifByteType loop[3] = {1, 0, 0};
    Check(gif.get(), EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE));
    Check(gif.get(), EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0"));
    Check(gif.get(), EGifPutExtensionBlock(gif.get(), 3, loop));
    Check(gif.get(), EGifPutExtensionTrailer(gif.get()));

    if (transparent)
        global.Find(kTransparentKey);
    bool global_used = one_palette;
    bool global_full = one_palette;
    std::vector<std::uint8_t> index;
    const Bitmap* previous = nullptr;
    for (std::size_t k = 0; k < sequence.frames.size(); ++k) {
        const Bitmap& frame = *sequence.frames[k];
        const std::uint8_t* indexes = frame.pixels.data();
        std::optional<ColourTable> local;
        if (!one_palette) {
            bool mapped = false;
            if (!global_full) {
                const ColourTable before = global;
                mapped = MapFrame(frame, global, index);
                if (!mapped) {
                    global = before;
                    global_full = true;
                }
            }
            if (!mapped) {
                local.emplace();
                if (transparent)
                    local->Find(kTransparentKey);
                if (!MapFrame(frame, *local, index))
                    throw Error(ErrorKind::TooManyColours,
                                fmt::format("frame {} has more than 256 colours, more than a GIF "
                                            "frame holds (APNG and AVI files keep them all)",
                                            sequence.numbers.at(k)))
                        .WithNumbers(256, sequence.numbers.at(k));
            }
            global_used = global_used || !local;
            indexes = index.data();
        }
        const ColourTable& table = local ? *local : global;

        // Without transparency a frame leaves the canvas as it is and stores what changed.
        FrameRect rect{0, 0, width, height};
        if (!transparent && previous != nullptr && previous->bits == frame.bits &&
            (frame.bits != 8 || previous->palette == frame.palette))
            rect = ChangedRect(previous->pixels.data(), frame.pixels.data(), width, height,
                               frame.bytes_per_pixel());
        previous = &frame;

        GraphicsControlBlock control{};
        control.DisposalMode = transparent ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = DelayOf(k, rate);
        control.TransparentColor = transparent ? table.TransparentIndex() : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        Check(gif.get(), EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension));

        const MapPointer map = local ? MakeMap(*local) : nullptr;
        Check(gif.get(), EGifPutImageDesc(gif.get(), rect.x, rect.y, rect.width, rect.height, false,
                                          map.get()));
        for (int y = rect.y; y < rect.y + rect.height; ++y) {
            GifPixelType* row =
                const_cast<GifPixelType*>(indexes + static_cast<std::size_t>(y) * width + rect.x);
            Check(gif.get(), EGifPutLine(gif.get(), row, rect.width));
        }
        if (progress &&
            !progress(static_cast<int>(k + 1), static_cast<int>(sequence.frames.size())))
            return std::nullopt;
    }
    GifFileType* closing = gif.release();
    if (EGifCloseFile(closing, &error) == GIF_ERROR)
        throw Error(fmt::format("cannot encode the GIF: {}", GifErrorString(error)));

    if (global_used) {
        std::array<GifColorType, 256> colours{};
        if (one_palette)
            for (std::size_t i = 0; i < 256; ++i)
                colours[i] = {first.palette[i].r, first.palette[i].g, first.palette[i].b};
        else
            global.Store(colours.data(), 256);
        for (std::size_t i = 0; i < 256; ++i) {
            out[kGlobalTableAt + 3 * i] = colours[i].Red;
            out[kGlobalTableAt + 3 * i + 1] = colours[i].Green;
            out[kGlobalTableAt + 3 * i + 2] = colours[i].Blue;
        }
    } else {
        // Every frame has a table of its own: the global one goes.
        out.erase(out.begin() + kGlobalTableAt, out.begin() + kGlobalTableAt + kGlobalTableSize);
        out[kScreenFlagsAt] = static_cast<std::uint8_t>(out[kScreenFlagsAt] & ~kGlobalTableFlag);
    }
    return out;
}

} // namespace tessaly
