/*
 * Reduces a bitmap to values 0-15 with a 16-colour palette, splits the values into four one-bit
 * planes, and codes these in columns 8 pixels wide as copy, run and literal commands behind a
 * fixed header. Size, position, bank and colours are checked before any output is built. A plane
 * may be coded as a copy of the same plane in the column before or of an earlier plane in its own
 * column, so planes go out in the order 0 to 3 and the two column buffers are swapped after each
 * column.
 */
#include "picture/vsp/VspEncoder.h"

#include "base/ByteReader.h"
#include "base/Error.h"
#include "picture/IndexedPicture.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace tessaly {

namespace {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 400;
// Ten bytes for the box and the bank, then 16 palette entries of three bytes: 10 + 48 = 58.
constexpr std::size_t kHeaderSize = 0x3A;

// A palette channel is stored as 4 bits and read back times 17, so only multiples of 17 survive
// exactly: 136 is 8 * 17 and passes, 128 does not.
bool OnLevels(const PixelColour& c) {
    return c.r % 17 == 0 && c.g % 17 == 0 && c.b % 17 == 0;
}

// The picture as values 0-15 and their 16 colours.
struct SixteenColours {
    std::vector<std::uint8_t> values;
    std::array<PixelColour, 16> palette{};
};

SixteenColours ToSixteenColours(const Bitmap& bitmap) {
    SixteenColours out;
    out.values.resize(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    auto off_levels = [](const PixelColour& c, int x, int y) {
        return Error(ErrorKind::CannotConvert,
                     fmt::format("pixel ({}, {}) has the colour ({}, {}, {}), which is not on the "
                                 "16 levels of a VSP palette (each channel a multiple of 17)",
                                 x, y, c.r, c.g, c.b));
    };

    // An 8-bit picture that uses just the values 0-15 keeps its values and palette order, even
    // where two entries share a colour. Any other picture is renumbered below by colour.
    if (bitmap.bits == 8 && std::all_of(bitmap.pixels.begin(), bitmap.pixels.end(),
                                        [](std::uint8_t v) { return v < 16; })) {
        // Set at a value's first pixel, so that its colour is checked once and an error names the
        // first pixel, in row order, that has it.
        std::array<bool, 16> used{};
        for (int y = 0; y < bitmap.height; ++y)
            for (int x = 0; x < bitmap.width; ++x) {
                const std::uint8_t v = bitmap.row(y)[x];
                const PixelColour c = ColourAt(bitmap, x, y);
                if (!used[v] && !OnLevels(c))
                    throw off_levels(c, x, y);
                used[v] = true;
                out.values[static_cast<std::size_t>(y) * bitmap.width + x] = v;
            }
        for (std::size_t i = 0; i < 16; ++i) {
            const PaletteEntry& e = bitmap.palette[i];
            const PixelColour c{e.r, e.g, e.b, 255};
            // An entry no pixel uses is written black when it is off the levels.
            out.palette[i] = used[i] || OnLevels(c) ? c : PixelColour{};
        }
        return out;
    }

    int count = 0;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            const PixelColour c = ColourAt(bitmap, x, y);
            if (c.a != 255)
                throw Error(ErrorKind::CannotConvert,
                            fmt::format("pixel ({}, {}) is not fully opaque (alpha {}); a VSP "
                                        "picture has no transparency",
                                        x, y, c.a));
            // Colours are numbered in the order they first appear. Alpha is left out of the
            // comparison because it is known to be 255 here, and a colour already in the palette
            // has passed the level check.
            int i = 0;
            while (i < count &&
                   (out.palette[i].r != c.r || out.palette[i].g != c.g || out.palette[i].b != c.b))
                ++i;
            if (i == count) {
                if (count == 16)
                    throw Error(ErrorKind::TooManyColours,
                                "the picture has more than 16 colours, the most a VSP picture "
                                "holds")
                        .WithNumbers(16, 0);
                if (!OnLevels(c))
                    throw off_levels(c, x, y);
                out.palette[static_cast<std::size_t>(count++)] = c;
            }
            out.values[static_cast<std::size_t>(y) * bitmap.width + x] =
                static_cast<std::uint8_t>(i);
        }
    return out;
}

// Codes the rows of plane `p` of the current column; `prev` is the previous column's four
// planes, or null in column 0.
void EncodePlane(const std::vector<std::uint8_t> (&cur)[4], const std::vector<std::uint8_t>* prev,
                 int p, int height, std::vector<std::uint8_t>& out) {
    // Counts are stored less one in a single byte, so 1 to 256 become 0 to 255.
    constexpr int kMaxCount = 256;
    const std::uint8_t* plane = cur[p].data();
    // What n rows from y would cost as literals, the price a command has to beat. Bytes below 0x08
    // double as command codes and need an escape byte in front.
    auto literal_bytes = [&](int y, int n) {
        int bytes = 0;
        for (int i = 0; i < n; ++i)
            bytes += plane[y + i] < 0x08 ? 2 : 1;
        return bytes;
    };

    int y = 0;
    while (y < height) {
        const int left = height - y;
        const int limit = std::min(left, kMaxCount);
        // The choice is greedy: whichever command saves the most bytes at this row wins, without
        // looking at what follows. A command must save at least one byte, and on a tie the one
        // considered first stays. Three rows of 0xFF cost 3 either way and remain literals; three
        // rows of 0x00 would cost 6 as literals, so the run wins with a gain of 3.
        enum { kLiteral, kPrevious, kRun, kPair, kPlane, kInverted } best = kLiteral;
        int best_len = 1;
        int best_gain = 0;
        int best_source = 0;
        auto consider = [&](auto kind, int len, int cost, int source = 0) {
            const int gain = literal_bytes(y, len) - cost;
            if (gain > best_gain) {
                best = kind;
                best_len = len;
                best_gain = gain;
                best_source = source;
            }
        };

        if (prev) {
            const std::uint8_t* src = prev[p].data();
            int len = 0;
            while (len < limit && plane[y + len] == src[y + len])
                ++len;
            if (len >= 1)
                consider(kPrevious, len, 2);
        }
        {
            int len = 1;
            while (len < limit && plane[y + len] == plane[y])
                ++len;
            if (len >= 2)
                consider(kRun, len, 3);
        }
        // Here kMaxCount bounds pairs, not rows, so a command may cover more than limit rows. The
        // test on left keeps both bytes of the next pair inside the plane: with 5 rows left it
        // stops at 2 pairs, and the fifth row is coded separately.
        if (left >= 4) {
            int pairs = 1;
            while (pairs < kMaxCount && 2 * pairs + 1 < left && plane[y + 2 * pairs] == plane[y] &&
                   plane[y + 2 * pairs + 1] == plane[y + 1])
                ++pairs;
            if (pairs >= 2)
                consider(kPair, 2 * pairs, 4);
        }
        // Only planes before p qualify, because the decoder takes a source plane that is not yet
        // decoded from the previous column instead. With p at most 3, the sources 0 to 2 fit the
        // codes 0x03 to 0x05.
        for (int q = 0; q < p; ++q) {
            const std::uint8_t* src = cur[q].data();
            int len = 0;
            while (len < limit && plane[y + len] == src[y + len])
                ++len;
            if (len >= 1)
                consider(kPlane, len, 2, q);
            len = 0;
            while (len < limit && plane[y + len] == static_cast<std::uint8_t>(~src[y + len]))
                ++len;
            if (len >= 1)
                consider(kInverted, len, 3, q);
        }

        switch (best) {
        case kLiteral:
            if (plane[y] < 0x08)
                out.push_back(0x07);
            out.push_back(plane[y]);
            break;
        case kPrevious:
            out.push_back(0x00);
            out.push_back(static_cast<std::uint8_t>(best_len - 1));
            break;
        case kRun:
            out.push_back(0x01);
            out.push_back(static_cast<std::uint8_t>(best_len - 1));
            out.push_back(plane[y]);
            break;
        case kPair:
            out.push_back(0x02);
            // best_len counts rows, so 8 rows are 4 pairs, stored as 3.
            out.push_back(static_cast<std::uint8_t>(best_len / 2 - 1));
            out.push_back(plane[y]);
            out.push_back(plane[y + 1]);
            break;
        // The copy follows its mask command at once and clears the mask, so no mask is pending
        // when the next command is chosen.
        case kInverted:
            out.push_back(0x06); // the mask lasts until the copy below clears it
            [[fallthrough]];
        case kPlane:
            out.push_back(static_cast<std::uint8_t>(0x03 + best_source));
            out.push_back(static_cast<std::uint8_t>(best_len - 1));
            break;
        }
        // At least 1 and no more than left, so the loop advances and ends exactly at height.
        y += best_len;
    }
}

} // namespace

std::vector<std::uint8_t> EncodeVsp(const Bitmap& bitmap, const EncodeOptions& options) {
    CheckPictureSize(bitmap, 16384, "VSP");
    if (bitmap.width % 8 != 0)
        throw Error(ErrorKind::CannotConvert,
                    fmt::format("the picture is {} pixels wide; a VSP picture is made of 8-pixel "
                                "columns, so its width must be a multiple of 8",
                                bitmap.width));
    // A negative multiple such as -8 passes this test and is turned away by the box check below.
    if (options.x % 8 != 0)
        throw Error(ErrorKind::CannotConvert,
                    fmt::format("the x position {} is not a multiple of 8; a VSP picture is "
                                "placed in 8-pixel columns",
                                options.x));
    const int cols = bitmap.width / 8;
    const int height = bitmap.height;
    if (options.x < 0 || options.y < 0 || options.x / 8 + cols > kScreenColumns ||
        options.y + height > kScreenRows)
        throw Error(ErrorKind::CannotConvert,
                    fmt::format("the box of {} x {} pixels at ({}, {}) lies outside the 640 x 400 "
                                "screen a VSP picture addresses",
                                bitmap.width, height, options.x, options.y));
    if (options.bank < 0 || options.bank > 15)
        throw Error(ErrorKind::CannotConvert,
                    fmt::format("the palette bank {} is not one of 0 to 15", options.bank));
    const SixteenColours picture = ToSixteenColours(bitmap);

    std::vector<std::uint8_t> out(kHeaderSize, 0);
    // The box is left, top, right, bottom, with x in 8-pixel columns and y in rows; right and
    // bottom lie one past the picture. A width of 64 at x = 16 gives 2 and 10.
    put_u16(&out[0], static_cast<std::uint16_t>(options.x / 8));
    put_u16(&out[2], static_cast<std::uint16_t>(options.y));
    put_u16(&out[4], static_cast<std::uint16_t>(options.x / 8 + cols));
    put_u16(&out[6], static_cast<std::uint16_t>(options.y + height));
    out[9] = static_cast<std::uint8_t>(options.bank);
    for (std::size_t i = 0; i < 16; ++i) {
        out[0x0A + 3 * i] = picture.palette[i].b / 17;
        out[0x0A + 3 * i + 1] = picture.palette[i].r / 17;
        out[0x0A + 3 * i + 2] = picture.palette[i].g / 17;
    }

    std::vector<std::uint8_t> cur[4], prev[4];
    for (int p = 0; p < 4; ++p) {
        cur[p].resize(static_cast<std::size_t>(height));
        prev[p].resize(static_cast<std::size_t>(height));
    }
    out.reserve(out.size() + static_cast<std::size_t>(cols) * 4 * height / 2);
    const auto width = static_cast<std::size_t>(bitmap.width);
    for (int c = 0; c < cols; ++c) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* v = picture.values.data() + width * y + 8 * c;
            for (int p = 0; p < 4; ++p) {
                // The leftmost pixel goes to the top bit. For the values 5, 0, 0, 0, 0, 0, 0, 1
                // plane 0 gets 0x81 and plane 2 gets 0x80.
                std::uint8_t byte = 0;
                for (int i = 0; i < 8; ++i)
                    byte = static_cast<std::uint8_t>(byte | (((v[i] >> p) & 1) << (7 - i)));
                cur[p][static_cast<std::size_t>(y)] = byte;
            }
        }
        // Column 0 copies nothing from a previous column: readers differ on what it holds.
        for (int p = 0; p < 4; ++p)
            EncodePlane(cur, c > 0 ? prev : nullptr, p, height, out);
        // The column just coded becomes the reference for the next one; the old buffers are then
        // overwritten in full.
        std::swap(cur, prev);
    }
    return out;
}

} // namespace tessaly
