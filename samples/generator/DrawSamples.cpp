// tessaly-draw-samples FOLDER: draws the pictures of the project's own sample archives and
// writes them, encoded in every picture kind the archives hold, into FOLDER/ald and FOLDER/cg
// with one fixed time stamp, ready for `tessaly-cli pack`.
#include "base/Bitmap.h"
#include "base/Error.h"
#include "picture/PictureFile.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tessaly {
namespace {

// Draws a fixed set of pictures from formulas and saves them as encoded files in two subfolders.
// main hands the folder to Run, which fills two tables of Output, and Write encodes and stores
// them one by one. The drawing functions pass lambdas to Indexed, for 8-bit pictures with a
// palette, or to Truecolour, for 32-bit ones with alpha. The drawing uses no random input and no
// shared state, so the functions can be called in any order. Rgb carries plain ints, so a formula
// may overshoot 0 to 255 until Clamp brings it back.
struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The range is tested before rounding, so the cast to a byte cannot wrap: -95 gives 0, 254.6 gives
// 255 and 560 gives 255.
std::uint8_t Clamp(double v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

// Channels rounded to the levels RGB565 holds exactly (5 bits of red and blue, 6 of green).
Rgb To565(double r, double g, double b) {
    auto level = [](double v, int bits) {
        // Rounds to the nearest level, then repeats the top bits of q in the low ones so that full
        // level gives 255, not 248. For v = 128, 5 bits give q = 16 and 128 | 4 = 132; 6 bits give
        // q = 32 and 128 | 2 = 130.
        const int max = (1 << bits) - 1;
        const int q = static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0) * max / 255.0));
        return bits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4);
    };
    return {level(r, 5), level(g, 6), level(b, 5)};
}

// Calls `colour` once per palette entry and `index` once per pixel. An index is cast to a byte
// without a check, so `index` must stay below `colours`; palette entries from `colours` on are
// left as reset made them.
Bitmap Indexed(int width, int height, const std::function<int(int, int)>& index,
               const std::function<Rgb(int)>& colour, int colours = 256) {
    Bitmap bitmap;
    bitmap.reset(width, height, 8);
    for (int i = 0; i < colours; ++i) {
        const Rgb c = colour(i);
        bitmap.palette[static_cast<std::size_t>(i)] = {Clamp(c.r), Clamp(c.g), Clamp(c.b)};
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.row(y)[x] = static_cast<std::uint8_t>(index(x, y));
    return bitmap;
}

Bitmap Truecolour(int width, int height, const std::function<Rgb(int, int, int&)>& colour) {
    Bitmap bitmap;
    bitmap.reset(width, height, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Set anew for each pixel, so a callback that ignores its third argument, as Badge
            // does, draws an opaque picture.
            int alpha = 255;
            const Rgb c = colour(x, y, alpha);
            std::uint8_t* p = bitmap.row(y) + 4 * static_cast<std::size_t>(x);
            // Pixels are stored blue, green, red, alpha.
            p[0] = Clamp(c.b);
            p[1] = Clamp(c.g);
            p[2] = Clamp(c.r);
            p[3] = Clamp(alpha);
        }
    return bitmap;
}

// A landscape: a sky of 96 blues, a sun of 32 yellows, hills of 96 greens, a lake.
Bitmap Landscape(int width, int height) {
    const double sun_x = width * 0.72, sun_y = height * 0.28, sun_r = height * 0.12;
    return Indexed(
        width, height,
        [&](int x, int y) {
            // The tests run from the nearest thing to the farthest: lake, front hill, back hill,
            // sun, sky. Their order decides what hides what, for the front hill can rise above the
            // back one where the waves cross.
            const double hill1 = height * (0.62 + 0.06 * std::sin(x * 0.021));
            const double hill2 = height * (0.72 + 0.05 * std::sin(x * 0.037 + 1.3));
            if (y > height * 0.86)
                return 224 + (x / 4 + y) % 2 * 8 + y % 8;
            // The shade moves one entry every two rows below the crest. The cap of 47 keeps this
            // hill within 176 to 223, as the palette lambda expects; the other hill is held to 128
            // to 175 in the same way.
            if (y > hill2)
                return 176 + std::min(47, static_cast<int>((y - hill2) / 2));
            if (y > hill1)
                return 128 + std::min(47, static_cast<int>((y - hill1) / 2));
            const double d = std::hypot(x - sun_x, y - sun_y);
            if (d < sun_r)
                return 96 + static_cast<int>(31 * d / sun_r);
            return static_cast<int>(95.0 * y / hill1);
        },
        [](int i) -> Rgb {
            // These bounds must match the index ranges chosen above. The lake uses 224 to 239: at
            // x = 4, y = 180 its index is 224 + 8 + 4 = 236.
            if (i < 96)
                return {40 + i, 90 + i, 200 + i / 2};
            if (i < 128)
                return {255, 250 - (i - 96) * 3, 120 - (i - 96) * 3};
            if (i < 176)
                return {30 + (i - 128), 150 - (i - 128), 40};
            if (i < 224)
                return {20 + (i - 176) / 2, 110 - (i - 176), 30};
            return {30, 60 + (i - 224) * 3, 140 + (i - 224) * 3};
        });
}

// A shaded ball whose edge fades out through its alpha.
Bitmap Orb(int size, Rgb tint) {
    return Truecolour(size, size, [&](int x, int y, int& alpha) {
        // The centre lies between pixels when the size is even, and dx and dy run from -1 to 1.
        // The size must be above 1, or c is 0 and divides.
        const double c = (size - 1) / 2.0;
        const double dx = (x - c) / c, dy = (y - c) / c;
        const double d = std::hypot(dx, dy);
        // Alpha is full up to 0.85 of the radius and falls to 0 at the rim; d = 0.925 gives 127.
        alpha = d >= 1 ? 0 : d > 0.85 ? static_cast<int>(255 * (1 - d) / 0.15) : 255;
        // Light peaks at dx = dy = -0.35. The highlight there can pass 255, as 255 + 90 does, and
        // To565 clamps it.
        const double light = std::max(0.0, 1 - std::hypot(dx + 0.35, dy + 0.35));
        const double shade = 0.35 + 0.65 * light;
        return To565(tint.r * shade + 90 * light * light, tint.g * shade + 90 * light * light,
                     tint.b * shade + 90 * light * light);
    });
}

// A diamond over a two-way gradient, opaque.
Bitmap Badge(int width, int height) {
    return Truecolour(width, height, [&](int x, int y, int&) {
        // The diamond's edge equation multiplied out, so whole numbers suffice. At 64 x 48 the
        // middle row is inside while |x - 32| * 48 < 1536, which is |x - 32| < 32.
        const bool inside = std::abs(x - width / 2) * height + std::abs(y - height / 2) * width <
                            width * height / 2;
        if (inside)
            return To565(250, 230 - 2.0 * y, 60);
        return To565(255.0 * x / width, 80, 255.0 * y / height);
    });
}

// 16 colours on the 4-bit levels: blue-grey ramp, warm ramp.
Rgb Level16(int i) {
    // A 4-bit level n becomes 17 * n, so 15 gives exactly 255. The blue of entry 7 would be level
    // 17 and is held at 15.
    if (i < 8)
        return {17 * (2 * i), 17 * (2 * i), 17 * std::min(15, 2 * i + 3)};
    return {255, 17 * (2 * (i - 8) + 1), 17 * (i - 8)};
}

// Checkers with rings, for the 16-colour VSP.
Bitmap Tiles(int width, int height) {
    return Indexed(
        width, height,
        [&](int x, int y) {
            const double d = std::hypot(x - width / 2.0, y - height / 2.0);
            // Rings are 6 pixels wide and cycle through the warm entries 8 to 15; the checkers use
            // only entries 2 and 5 of the cold ramp.
            if (d < height * 0.4)
                return 8 + static_cast<int>(d / 6) % 8;
            return ((x / 16 + y / 16) % 2) ? 2 : 5;
        },
        Level16, 16);
}

// A sprite sheet of 4 x 2 cells of 32 x 32: a ball bouncing, squashed on the ground.
Bitmap SpriteSheet() {
    constexpr int kCell = 32;
    const double heights[8] = {2, 6, 12, 19, 24, 19, 12, 6};
    return Indexed(
        4 * kCell, 2 * kCell,
        [&](int x, int y) {
            // Cells are numbered along the rows, 0 to 3 above 4 to 7, and cx and cy are positions
            // within the cell.
            const int cell = (y / kCell) * 4 + x / kCell;
            const double cx = x % kCell - 15.5, cy = y % kCell;
            const double ground = 30;
            const double squash = cell == 4 ? 1.4 : 1.0;
            const double ball_y = ground - 6 - heights[cell] + (squash - 1) * 4;
            // Distance in units of the ball's own radii, so 1 is its outline even when squash
            // makes it wider and lower. Inside, the index runs from 16 to 30, within the ramp the
            // palette defines.
            const double d = std::hypot(cx / (6 * squash), (cy - ball_y) / (6 / squash));
            if (cy >= ground)
                return 3;
            if (d < 1)
                return 16 + static_cast<int>(d * 15);
            return 1;
        },
        [](int i) -> Rgb {
            if (i == 1)
                return {230, 236, 250};
            if (i == 3)
                return {90, 70, 50};
            if (i >= 16 && i < 32)
                return {255 - (i - 16) * 6, 60 + (i - 16) * 4, 40};
            return {0, 0, 0};
        });
}

// Three frames of the same size: a bar turning.
Bitmap Frame(int n) {
    const double angle = n * 3.14159265 / 6;
    return Indexed(
        48, 48,
        [&](int x, int y) {
            // Turns the pixel's offset into the bar's own axes, 30 degrees further per frame, so
            // the bar test stays a plain 40 x 8 box.
            const double dx = x - 23.5, dy = y - 23.5;
            const double along = dx * std::cos(angle) + dy * std::sin(angle);
            const double across = -dx * std::sin(angle) + dy * std::cos(angle);
            return std::abs(across) < 4 && std::abs(along) < 20 ? 2 + n : 0;
        },
        [](int i) -> Rgb {
            // All frames get this same palette; the bar changes colour because its index is 2 + n.
            // Unused higher entries overshoot, and Clamp handles them.
            return i == 0 ? Rgb{20, 20, 40} : Rgb{80 * i, 200, 255 - 50 * i};
        },
        8);
}

// Plasma in 256 colours, for the legacy PMS.
Bitmap Plasma(int width, int height) {
    return Indexed(
        width, height,
        [](int x, int y) {
            // Four sines sum to between -4 and 4, so (v + 4) * 31.9 is at most 255.2 and the index
            // fits a byte.
            const double v = std::sin(x * 0.06) + std::sin(y * 0.08) + std::sin((x + y) * 0.04) +
                             std::sin(std::hypot(x - 100, y - 70) * 0.09);
            return static_cast<int>((v + 4) * 31.9) & 0xFF;
        },
        [](int i) -> Rgb {
            // 256 steps of 0.0245 make about one full turn, so the last colour meets the first;
            // the channels are a third of a turn apart.
            return {static_cast<int>(128 + 127 * std::sin(i * 0.0245)),
                    static_cast<int>(128 + 127 * std::sin(i * 0.0245 + 2.1)),
                    static_cast<int>(128 + 127 * std::sin(i * 0.0245 + 4.2))};
        });
}

// A title card for the 640 x 400 screen of the 16-colour pictures.
Bitmap TitleCard() {
    return Indexed(
        640, 400,
        [](int x, int y) {
            if (y > 150 && y < 250 && x > 80 && x < 560)
                return (x / 40 + y / 20) % 2 ? 15 : 9;
            const double d = std::hypot(x - 320, y - 200);
            return static_cast<int>(d / 24) % 8;
        },
        Level16, 16);
}

// The format must suit the picture: the tables pair Pms16 with 32-bit pictures and the other
// formats with indexed ones.
struct Output {
    const char* name;
    Bitmap picture;
    PictureFormat format;
    EncodeOptions options;
};

EncodeOptions At(int x, int y, int bank = 0) {
    EncodeOptions options;
    options.x = x;
    options.y = y;
    options.bank = bank;
    return options;
}

void Write(const std::filesystem::path& folder, const Output& out) {
    // Encoding comes before the file is opened, so if it throws, an existing file is not
    // truncated.
    const std::vector<std::uint8_t> bytes = WritePictureFile(out.picture, out.format, out.options);
    const std::filesystem::path path = folder / out.name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so the test below also sees a failed last write. It must also come before
    // the time stamp is set, as a later write would change it.
    file.close();
    if (!file)
        throw Error(path.string() + ": cannot write");
    // One fixed time stamp, so the archives packed from these files come out the same on
    // every build: 2026-01-01 00:00:00 UTC.
    const auto when = std::chrono::file_clock::from_sys(
        std::chrono::sys_seconds{std::chrono::seconds{1767225600}});
    std::filesystem::last_write_time(path, when);
}

int Run(const std::filesystem::path& folder) {
    const std::filesystem::path ald = folder / "ald";
    const std::filesystem::path cg = folder / "cg";
    std::filesystem::create_directories(ald);
    std::filesystem::create_directories(cg);
    // The whole table is drawn before its first file is written. A file of the same name is
    // overwritten, so the tool can be run again on one folder.
    const Output ald_pictures[] = {
        {"LANDSCAPE.PMS", Landscape(320, 200), PictureFormat::Pms, {}},
        {"ORB.PMS", Orb(96, {60, 120, 255}), PictureFormat::Pms16, At(100, 60)},
        {"BADGE.PMS", Badge(64, 48), PictureFormat::Pms16, {}},
        {"SPRITES.PMS", SpriteSheet(), PictureFormat::Pms, {}},
        {"FRAME1.PMS", Frame(0), PictureFormat::Pms, {}},
        {"FRAME2.PMS", Frame(1), PictureFormat::Pms, {}},
        {"FRAME3.PMS", Frame(2), PictureFormat::Pms, {}},
        {"TILES.VSP", Tiles(320, 200), PictureFormat::Vsp, At(160, 100, 1)},
    };
    for (const Output& out : ald_pictures)
        Write(ald, out);
    // A CG archive names every entry .VSP, whatever its kind.
    const Output cg_pictures[] = {
        {"CG01.VSP", TitleCard(), PictureFormat::Vsp, {}},
        {"CG02.VSP", Plasma(200, 140), PictureFormat::LegacyPms, At(220, 170)},
        {"CG03.VSP", Tiles(64, 32), PictureFormat::Vsp, At(16, 8, 2)},
        {"CG04.VSP", Landscape(160, 100), PictureFormat::Pms, {}},
        {"CG05.VSP", Orb(64, {255, 140, 40}), PictureFormat::Pms16, At(40, 40)},
    };
    for (const Output& out : cg_pictures)
        Write(cg, out);
    return 0;
}

} // namespace
} // namespace tessaly

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage, 1 a failure while drawing or writing; files already written
    // then stay.
    if (argc != 2) {
        std::fprintf(stderr, "usage: tessaly-draw-samples FOLDER\n");
        return 2;
    }
    try {
        return tessaly::Run(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessaly-draw-samples: error: %s\n", e.what());
        return 1;
    }
}
