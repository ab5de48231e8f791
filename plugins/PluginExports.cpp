#include "PluginExports.h"

#include "base/Error.h"
#include "picture/PictureFormat.h"
#include "picture/dib/Dib.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <pthread.h>
#include <span>
#include <vector>

namespace tessaly::spi {

namespace {

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
using Block = std::unique_ptr<std::uint8_t, FreeBlock>;

Block Allocate(std::size_t size) {
    return Block(static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size)));
}

// The picture's bytes: from memory, or from the file named by `buf` starting at offset `len`.
bool InputBytes(const char* buf, std::intptr_t len, std::uint32_t flag,
                std::vector<std::uint8_t>& storage, std::span<const std::uint8_t>& bytes) {
    if (buf == nullptr || len < 0)
        return false;
    if ((flag & SPI_INPUT_MASK) == SPI_INPUT_MEMORY) {
        bytes = {reinterpret_cast<const std::uint8_t*>(buf), static_cast<std::size_t>(len)};
        return true;
    }
    std::ifstream in(buf, std::ios::binary);
    if (!in)
        return false;
    in.seekg(static_cast<std::streamoff>(len));
    if (!in)
        return false;
    storage.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    bytes = storage;
    return true;
}

// What the last picture handed out on a thread was like (TESSALY_PICTURE_... bits), kept as
// the value of a thread key of this plug-in's own rather than in a thread_local: the storage
// of a thread_local outlives a host's unloading of the plug-in, where the sanitizers' leak
// check trips over it. The key goes with the plug-in.
pthread_key_t StateKey() {
    static const pthread_key_t key = [] {
        pthread_key_t made{};
        pthread_key_create(&made, nullptr);
        return made;
    }();
    return key;
}

[[gnu::destructor]] void DeleteStateKey() {
    pthread_key_delete(StateKey());
}

void SetLastState(std::uint32_t state) {
    pthread_setspecific(StateKey(), reinterpret_cast<void*>(static_cast<std::uintptr_t>(state)));
}

std::int32_t PluginInfo(const PluginTraits& traits, std::int32_t infono, char* buf,
                        std::int32_t buflen) {
    const char* text = nullptr;
    switch (infono) {
    case 0:
        text = "00IN";
        break;
    case 1:
        text = traits.about;
        break;
    case 2:
        text = traits.patterns;
        break;
    case 3:
        text = traits.type_name;
        break;
    default:
        return 0;
    }
    if (buf == nullptr || buflen <= 0)
        return 0;
    const std::size_t length = std::min(std::strlen(text), static_cast<std::size_t>(buflen - 1));
    std::memcpy(buf, text, length);
    buf[length] = '\0';
    return static_cast<std::int32_t>(length);
}

std::int32_t Supported(const PluginTraits& traits, const void* dw) {
    if (dw == nullptr)
        return 0;
    const std::span<const std::uint8_t> head(static_cast<const std::uint8_t*>(dw),
                                             SPI_SUPPORT_HEADER_SIZE);
    // Only the first bytes are at hand, so the `PM` offsets cannot be checked against the size.
    return DetectPictureCodec(head, traits.formats) != nullptr ? 1 : 0;
}

std::int32_t PictureInfo(const PluginTraits& traits, const char* buf, std::intptr_t len,
                         std::uint32_t flag, SusiePictureInfo* info) {
    try {
        std::vector<std::uint8_t> storage;
        std::span<const std::uint8_t> bytes;
        if (info == nullptr)
            return SPI_INTERNAL_ERROR;
        if (!InputBytes(buf, len, flag, storage, bytes))
            return SPI_FILE_READ_ERROR;
        const std::optional<OwnPlugInPicture> detected = OwnPlugInTakes(traits, bytes);
        if (!detected)
            return SPI_UNKNOWN_FORMAT;
        *info = SusiePictureInfo{};
        info->left = detected->header.x;
        info->top = detected->header.y;
        info->width = detected->header.width;
        info->height = detected->header.height;
        info->colorDepth = static_cast<std::int16_t>(detected->header.depth);
        info->hInfo = nullptr;
        return SPI_SUCCESS;
    } catch (const std::bad_alloc&) {
        return SPI_NO_MEMORY;
    } catch (const Error&) {
        // The decoders' refusals with a reason: a picture too large for its data.
        return SPI_BROKEN_DATA;
    } catch (...) {
        return SPI_INTERNAL_ERROR;
    }
}

std::int32_t Picture(const PluginTraits& traits, const char* buf, std::intptr_t len,
                     std::uint32_t flag, void** header_block, void** pixel_block,
                     SusieProgressCallback progress, std::intptr_t user) {
    SetLastState(0);
    try {
        if (header_block == nullptr || pixel_block == nullptr)
            return SPI_INTERNAL_ERROR;
        std::vector<std::uint8_t> storage;
        std::span<const std::uint8_t> bytes;
        if (!InputBytes(buf, len, flag, storage, bytes))
            return SPI_FILE_READ_ERROR;
        if (progress != nullptr && progress(0, 1, user) != 0)
            return SPI_ABORTED;
        const std::optional<OwnPlugInPicture> detected = OwnPlugInTakes(traits, bytes);
        if (!detected)
            return SPI_UNKNOWN_FORMAT;

        // A bottom-up device-independent bitmap: 8 bits with 256 colours, 24 bits (an opaque
        // QNT) or 32 bits. A format that decodes into rows (the 16-bit PMS, QNT) is decoded
        // straight into the pixel block; the others are decoded whole, then copied into it.
        Bitmap bitmap;
        DecodeStatus status = DecodeStatus::Complete;
        const bool straight = detected->bits != 0;
        if (straight) {
            bitmap.width = detected->header.width;
            bitmap.height = detected->header.height;
            bitmap.bits = detected->bits;
        } else {
            PictureDecodeOptions options;
            options.formats = traits.formats;
            status = detected->codec->decode(bytes, bitmap, nullptr, options);
            if (!Decoded(status) || bitmap.empty())
                return SPI_UNKNOWN_FORMAT;
        }
        const bool indexed = bitmap.bits == 8;
        const std::size_t table = indexed ? 256 * 4 : 0;
        const std::size_t row_size = DibRowSize(static_cast<std::size_t>(bitmap.width),
                                                static_cast<std::size_t>(bitmap.bits));
        const std::size_t image_size = row_size * static_cast<std::size_t>(bitmap.height);
        Block header = Allocate(BitmapInfoHeader::kSize + table);
        Block pixels = Allocate(image_size);
        if (!header || !pixels)
            return SPI_NO_MEMORY;

        const std::span<std::uint8_t> header_bytes(header.get(), BitmapInfoHeader::kSize + table);
        BitmapInfoHeader info;
        info.biWidth = bitmap.width;
        info.biHeight = bitmap.height;
        info.biBitCount = static_cast<std::uint16_t>(bitmap.bits);
        info.biSizeImage = static_cast<std::uint32_t>(image_size);
        info.biClrUsed = indexed ? 256 : 0;
        info.Store(header_bytes);
        if (indexed)
            StoreDibColourTable(bitmap.palette, header_bytes.subspan(BitmapInfoHeader::kSize));
        std::uint8_t* const bottom_row =
            pixels.get() + row_size * static_cast<std::size_t>(bitmap.height - 1);
        if (straight) {
            // The header was read, so the rows are not refused now.
            status = detected->codec->decode_rows(bytes, detected->header, bitmap.bits, bottom_row,
                                                  -static_cast<std::ptrdiff_t>(row_size));
            if (!Decoded(status))
                return SPI_UNKNOWN_FORMAT;
            // 32-bit rows need no padding; 24-bit ones get it set here.
            const std::size_t written = bitmap.stride();
            for (int y = 0; y < bitmap.height && written < row_size; ++y)
                std::memset(bottom_row - row_size * static_cast<std::size_t>(y) + written, 0,
                            row_size - written);
        } else {
            // Every row is copied whole; only the padding that rounds a row up to 4 bytes is set.
            const std::size_t padding = row_size - bitmap.stride();
            for (int y = 0; y < bitmap.height; ++y) {
                std::uint8_t* to = bottom_row - row_size * static_cast<std::size_t>(y);
                std::memcpy(to, bitmap.row(y), bitmap.stride());
                std::memset(to + bitmap.stride(), 0, padding);
            }
        }

        if (progress != nullptr && progress(1, 1, user) != 0)
            return SPI_ABORTED;
        *header_block = header.release();
        *pixel_block = pixels.release();
        SetLastState(OwnPlugInState(status, bitmap.bits));
        return SPI_SUCCESS;
    } catch (const std::bad_alloc&) {
        return SPI_NO_MEMORY;
    } catch (const Error&) {
        // The decoders' refusals with a reason: a picture too large for its data.
        return SPI_BROKEN_DATA;
    } catch (...) {
        return SPI_INTERNAL_ERROR;
    }
}

} // namespace

} // namespace tessaly::spi

extern "C" {

using tessaly::spi::kPluginTraits;

int32_t GetPluginInfo(int32_t infono, char* buf, int32_t buflen) {
    return tessaly::spi::PluginInfo(kPluginTraits, infono, buf, buflen);
}
int32_t IsSupported(const char*, const void* dw) {
    return tessaly::spi::Supported(kPluginTraits, dw);
}
int32_t GetPictureInfo(const char* buf, intptr_t len, uint32_t flag, SusiePictureInfo* lpInfo) {
    return tessaly::spi::PictureInfo(kPluginTraits, buf, len, flag, lpInfo);
}
int32_t GetPicture(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo, void** pHBm,
                   SusieProgressCallback lpPrgressCallback, intptr_t lData) {
    return tessaly::spi::Picture(kPluginTraits, buf, len, flag, pHBInfo, pHBm, lpPrgressCallback,
                                 lData);
}
int32_t GetPreview(const char* buf, intptr_t len, uint32_t flag, void** pHBInfo, void** pHBm,
                   SusieProgressCallback lpPrgressCallback, intptr_t lData) {
    return tessaly::spi::Picture(kPluginTraits, buf, len, flag, pHBInfo, pHBm, lpPrgressCallback,
                                 lData);
}
uint32_t TessalyPictureState(void) {
    return static_cast<uint32_t>(
        reinterpret_cast<std::uintptr_t>(pthread_getspecific(tessaly::spi::StateKey())));
}

} // extern "C"
