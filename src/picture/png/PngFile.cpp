#include "picture/png/PngFile.h"

#include "base/Error.h"
#include "picture/PictureSizeBound.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <fmt/format.h>
#include <png.h>
#include <string>

namespace tessaly {

namespace {

constexpr int kMaxSide = 16384;

// libpng reports errors by longjmp. Everything that must survive the jump lives in this state,
// owned by the caller's frame, so the frame that calls setjmp holds nothing but pointers.
struct PngState {
    std::span<const std::uint8_t> input;
    std::size_t position = 0;
    std::string error;
};

void OnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    state->error = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (state->input.size() - state->position < count)
        png_error(png, "the file ends early");
    std::memcpy(out, state->input.data() + state->position, count);
    state->position += count;
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> data, std::size_t at) {
    return std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
           std::uint32_t{data[at + 2]} << 8 | data[at + 3];
}

// Refuses, before libpng allocates anything, a picture whose declared size is more than its
// IDAT chunks can inflate to (1032 bytes per byte). The chunks are walked from the signature;
// a header libpng refuses anyway (a size out of its limits, an unknown colour type) is left to
// it, and so is a chunk cut off, whose bytes at hand count.
void CheckPngSize(std::span<const std::uint8_t> data) {
    constexpr std::size_t kSignature = 8, kChunkFrame = 12;
    if (data.size() < kSignature + kChunkFrame + 13 ||
        std::memcmp(data.data() + kSignature + 4, "IHDR", 4) != 0)
        return;
    const std::uint32_t width = BigEndian32(data, 16);
    const std::uint32_t height = BigEndian32(data, 20);
    const std::uint32_t depth = data[24];
    std::uint32_t channels = 0;
    switch (data[25]) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        channels = 1;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        channels = 2;
        break;
    case PNG_COLOR_TYPE_RGB:
        channels = 3;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        channels = 4;
        break;
    default:
        return;
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || depth < 1 || depth > 16)
        return;
    std::uint64_t compressed = 0;
    for (std::size_t at = kSignature; data.size() - at >= kChunkFrame;) {
        const std::uint32_t length = BigEndian32(data, at);
        const bool idat = std::memcmp(data.data() + at + 4, "IDAT", 4) == 0;
        const std::size_t room = data.size() - at - kChunkFrame;
        if (idat)
            compressed += std::min<std::size_t>(length, room + 4);
        if (length > room || std::memcmp(data.data() + at + 4, "IEND", 4) == 0)
            break;
        at += kChunkFrame + length;
    }
    // A pixel of `channels * depth` bits; deflate gives at most 1032 bytes, 8256 bits, per byte.
    CheckDeclaredSize(width, height, compressed, {kMaxInflateRatio * 8, channels * depth});
}

// What the reader learned from the header, and where it puts the rows.
struct ReadPlan {
    Bitmap* bitmap = nullptr;
    std::vector<std::uint8_t>* wide_rows = nullptr; // 16-bit samples before the exactness check
    bool sixteen = false;
    int channels = 0; // of the decoded rows: 1 (palette indexes), 3 or 4
    PngOffset offset; // from the oFFs chunk, which stands before the pixel data
};

bool DecodeInto(PngState* state, ReadPlan* plan) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnError, OnWarning);
    if (!png) {
        state->error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        state->error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, state, ReadData);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colour_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    png_int_32 offset_x = 0, offset_y = 0;
    int offset_unit = 0;
    if (png_get_oFFs(png, info, &offset_x, &offset_y, &offset_unit) != 0 &&
        offset_unit == PNG_OFFSET_PIXEL)
        plan->offset = {offset_x, offset_y};

    bool keep_indexes = false;
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_bytep alpha = nullptr;
        int alpha_count = 0;
        bool translucent = false;
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_get_tRNS(png, info, &alpha, &alpha_count, nullptr);
            for (int i = 0; i < alpha_count; ++i)
                translucent = translucent || alpha[i] != 255;
        }
        keep_indexes = !translucent;
    }

    if (keep_indexes) {
        png_colorp palette = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &palette, &count);
        plan->bitmap->reset(static_cast<int>(width), static_cast<int>(height), 8);
        for (int i = 0; i < count && i < 256; ++i)
            plan->bitmap->palette[static_cast<std::size_t>(i)] = {palette[i].red, palette[i].green,
                                                                  palette[i].blue};
        if (depth < 8)
            png_set_packing(png);
        plan->channels = 1;
    } else {
        if (colour_type == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        const bool alpha = (colour_type & PNG_COLOR_MASK_ALPHA) != 0 ||
                           png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        png_set_bgr(png);
        plan->channels = alpha ? 4 : 3;
        plan->sixteen = depth == 16;
        if (plan->sixteen)
            png_set_swap(png); // little-endian samples: low byte first
        plan->bitmap->reset(static_cast<int>(width), static_cast<int>(height), alpha ? 32 : 24);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const std::size_t row_bytes = png_get_rowbytes(png, info);
    const std::size_t want =
        static_cast<std::size_t>(width) * plan->channels * (plan->sixteen ? 2 : 1);
    if (row_bytes != want)
        png_error(png, "unexpected row layout");
    std::uint8_t* base = plan->bitmap->pixels.data();
    if (plan->sixteen) {
        plan->wide_rows->resize(row_bytes * height);
        base = plan->wide_rows->data();
    }
    // Row by row, every pass: interlaced pictures fill the rows in place.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, base + row_bytes * y, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool IsPng(std::span<const std::uint8_t> data) {
    return data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0;
}

Bitmap ReadPng(std::span<const std::uint8_t> data, PngOffset* offset) {
    if (!IsPng(data))
        throw Error(ErrorKind::NotAPicture, "not a PNG file");
    CheckPngSize(data);
    PngState state;
    state.input = data;
    Bitmap bitmap;
    std::vector<std::uint8_t> wide_rows;
    ReadPlan plan;
    plan.bitmap = &bitmap;
    plan.wide_rows = &wide_rows;
    if (!DecodeInto(&state, &plan))
        throw Error(ErrorKind::PictureDamaged, fmt::format("damaged PNG file: {}", state.error));
    if (plan.sixteen) {
        const std::size_t samples = bitmap.pixels.size();
        for (std::size_t i = 0; i < samples; ++i) {
            const std::uint8_t lo = wide_rows[2 * i], hi = wide_rows[2 * i + 1];
            if (lo != hi)
                throw Error(ErrorKind::PictureUnsupported,
                            "the PNG picture has 16-bit channels whose values 8 bits cannot "
                            "hold exactly");
            bitmap.pixels[i] = hi;
        }
    }
    if (offset != nullptr)
        *offset = plan.offset;
    return bitmap;
}

} // namespace tessaly
