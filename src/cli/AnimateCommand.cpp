// tessaly-cli animate ARCHIVE ENTRY... --cell W,H | --frames --rate N [--first I] [--last J]
//                     -o FILE.avi|.gif|.apng|.png [--overwrite] [--plugin-dir DIR] [--no-plugins]
#include "animation/AnimationModel.h"
#include "animation/SheetCells.h"
#include "base/Error.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <charconv>
#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <system_error>

namespace tessaly::cli {
namespace {

// The rate edit's range in the animation window.
constexpr int kLowestRate = 1;
// The parser checks --rate against this range, so RunAnimate never sees a rate outside it.
constexpr int kHighestRate = 20;
// A run of pictures as frames holds two to nine of them, as the window takes them.
constexpr std::size_t kFewestFrames = 2;
// The error text in RunAnimate and the command's description spell out "2 to 9", so they must
// change together with these two limits.
constexpr std::size_t kMostFrames = 9;

// Filled in by the parser, which AddAnimateCommand binds to these fields, and read by RunAnimate
// afterwards. The two CLI::Option pointers are kept to ask whether an option was given at all,
// which its value alone cannot tell.
struct AnimateArguments {
    std::string archive;
    std::string kind;
    std::vector<std::string> entries;
    std::string cell;
    bool frames = false;
    int rate = 10;
    int first = 1;
    int last = 0; // 0: the last frame
    std::string output;
    bool overwrite = false;
    PluginChoice plugins;
    CLI::Option* cell_option = nullptr;
    CLI::Option* last_option = nullptr;
};

// The whole text must be one decimal number above 0 that fits an int: "12x", " 12", "+12" and ""
// all fail. `value` may have changed even when the answer is false, as "12x" leaves 12 in it.
bool ParseSize(std::string_view text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc{} && end == text.data() + text.size() && value > 0;
}

// The cell size of "W,H".
std::pair<int, int> ParseCell(const std::string& text) {
    // Only the first comma splits: "64,48" gives 64 and 48, while "64,48,2" leaves "48,2" as the
    // height, which ParseSize refuses.
    const std::size_t comma = text.find(',');
    int w = 0, h = 0;
    if (comma == std::string::npos || !ParseSize(std::string_view(text).substr(0, comma), w) ||
        !ParseSize(std::string_view(text).substr(comma + 1), h))
        throw CommandFailure(
            kExitUsage,
            fmt::format("--cell: '{}' is not W,H with two whole numbers above 0", text));
    return {w, h};
}

// The picture of an entry as extraction decodes it: 8-bit PMS here, VSP, QNT and 16-bit PMS
// as their plug-ins do (in-process for the program's own).
Bitmap LoadPicture(TUnAld& archive, const ArchiveEntry& entry, const AnimateArguments& options) {
    // LoadImage below is given no entry, so the one to decode has to be selected first.
    archive.SelectEntry(entry.number);
    if (!IsPictureType(entry.type))
        throw CommandFailure(
            kExitFailed, Error("no PMS, VSP or QNT picture", archive.FileName(), entry.Label()));
    // ifpms.spi is the fallback for a picture type that is neither VSP nor QNT; entries that are
    // no pictures were turned away above.
    const char* plugin = entry.type == EntryType::Vsp   ? "ifvsp.spi"
                         : entry.type == EntryType::Qnt ? "ifqnt.spi"
                                                        : "ifpms.spi";
    // An empty bitmap counts as a failure even when LoadImage answers true, so the callers can
    // rely on getting a picture that has content.
    Bitmap picture;
    if (!archive.LoadImage(picture, LocatePlugIn(plugin, options.plugins)) || picture.empty())
        throw CommandFailure(kExitFailed,
                             Error("the picture cannot be decoded (VSP, QNT and 16-bit PMS need "
                                   "their plug-in)",
                                   archive.FileName(), entry.Label()));
    return picture;
}

FrameList SheetFrames(TUnAld& archive, const std::vector<const ArchiveEntry*>& selected,
                      const AnimateArguments& options) {
    // The entries are counted after selection, so a single pattern that matches three entries is
    // refused just as three arguments are.
    if (selected.size() != 1)
        throw CommandFailure(kExitUsage, fmt::format("--cell cuts one picture; {} entries were "
                                                     "given",
                                                     selected.size()));
    const auto [w, h] = ParseCell(options.cell);
    const Bitmap picture = LoadPicture(archive, *selected.front(), options);
    // The picture's size is known only once it is decoded, so this check cannot come earlier. A
    // cell as large as the picture passes: 64 x 64 takes a cell of 64,64 but not one of 65,64.
    if (w > picture.width || h > picture.height)
        throw CommandFailure(kExitUsage,
                             Error(fmt::format("--cell: {} x {} is larger than the picture of {} "
                                               "x {}",
                                               w, h, picture.width, picture.height),
                                   archive.FileName(), selected.front()->Label()));
    FrameList frames;
    SplitImage(picture, frames, w, h);
    return frames;
}

FrameList PictureFrames(TUnAld& archive, const std::vector<const ArchiveEntry*>& selected,
                        const AnimateArguments& options) {
    // Counted before anything is decoded, so a pattern that matches ten pictures fails at once.
    if (selected.size() < kFewestFrames || selected.size() > kMostFrames)
        throw CommandFailure(kExitUsage, fmt::format("--frames takes {} to {} pictures; {} "
                                                     "were given",
                                                     kFewestFrames, kMostFrames, selected.size()));
    FrameList frames;
    for (const ArchiveEntry* entry : selected) {
        const Bitmap picture = LoadPicture(archive, *entry, options);
        // A width of 0 means that no picture has been taken yet: the first one sets the frame size
        // and the number of frames to come, and each later one must match that size exactly.
        if (frames.Width() == 0) {
            frames.Reset(picture.width, picture.height, selected.size());
        } else if (picture.width != frames.Width() || picture.height != frames.Height()) {
            // The arguments were well formed and only the archive's content does not fit, hence
            // kExitFailed and not kExitUsage.
            throw CommandFailure(
                kExitFailed,
                Error(fmt::format("the picture is {} x {}, the first {} x {}: the frames of an "
                                  "animation are of one size",
                                  picture.width, picture.height, frames.Width(), frames.Height()),
                      archive.FileName(), entry->Label()));
        }
        frames.Add(picture);
    }
    return frames;
}

// Options and the output name are checked first, then the frames are decoded, and an
// AnimationModel picks the range and writes it. Failures are thrown as CommandFailure; the only
// value returned is kExitOk.
int RunAnimate(const AnimateArguments& options) {
    // The two sides are equal both when --cell and --frames are given together and when neither
    // is, so one comparison refuses both cases.
    if ((options.cell_option->count() > 0) == options.frames)
        throw CommandFailure(kExitUsage, "give either --cell W,H (one picture cut into cells) or "
                                         "--frames (2 to 9 pictures as frames)");
    // The name's ending chooses the format. It is judged before the archive is opened, so a
    // mistyped name costs no decoding.
    const std::filesystem::path output = options.output;
    const std::optional<AnimationFileType> type = AnimationFileTypeOf(output);
    if (!type)
        throw CommandFailure(kExitUsage, options.output,
                             "the name must end in .avi, .gif, .apng or .png (a numbered series)");

    TUnAld archive = OpenArchive(options.archive, options.kind);
    // Has to be set before the frames are loaded, since LoadPicture decodes through this same
    // archive object.
    archive.InProcessPlugIns = OwnPlugInsInProcess(options.plugins);
    const std::vector<const ArchiveEntry*> selected = SelectEntries(archive, options.entries);
    const FrameList frames = options.frames ? PictureFrames(archive, selected, options)
                                            : SheetFrames(archive, selected, options);

    // The frame numbers as the window's edits give them: 1 ... count.
    const int count = frames.Count();
    // Whether --last was given decides, not its value: an explicit --last 0 is refused below
    // instead of standing for the last frame.
    const int last = options.last_option->count() > 0 ? options.last : count;
    // Each number is checked on its own, and a first frame after the last is no error: with 5
    // frames, --first 4 --last 2 passes as a range that wraps past the end. If there were no
    // frames, the default --first 1 would already fail here.
    for (const auto& [name, value] : {std::pair("--first", options.first), {"--last", last}})
        if (value < 1 || value > count)
            throw CommandFailure(kExitUsage, fmt::format("{}: {} is no frame number; the "
                                                         "animation has frames 1 to {}",
                                                         name, value, count));
    AnimationModel box;
    // `frames` is declared before `box` and so destroyed after it, which keeps this pointer valid
    // for as long as the model exists.
    box.SetFrames(&frames);
    box.SetFrameRate(options.rate);
    // The model counts frames from 0 and the options from 1, so --first 3 becomes index 2.
    box.SetTopIndex(options.first - 1);
    box.SetEndIndex(last - 1);

    // A series needs one name for each frame played, so the names can be made only after the first
    // and last index are set.
    const std::vector<std::filesystem::path> targets =
        *type == AnimationFileType::PngSeries
            ? PngSeriesNames(output, static_cast<int>(box.PlayingOrder().size()))
            : std::vector<std::filesystem::path>{output};
    // All names are checked before the first file is written, so a series is not begun when a
    // later name is already taken. The save is still told NeverReplace, because a file may appear
    // after this check.
    if (!options.overwrite) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a dangling symbolic link also counts as
        // existing. A name that cannot be examined does not, and is left to the save.
        for (const std::filesystem::path& target : targets)
            if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
                throw CommandFailure(
                    kExitFailed, Error("exists; not replaced (--overwrite replaces it)", target));
    }
    try {
        // The save is given the output name and not `targets`, which serves only the check above
        // and the message below.
        box.SaveAnimation(output, *type,
                          options.overwrite ? OutputMode::Replace : OutputMode::NeverReplace);
    } catch (const Error& e) {
        throw CommandFailure(kExitFailed, e.WithFile(output));
    }
    // The frame count and rate are asked of the model, not taken from the options: only the chosen
    // range counts, and a --rate above 18 plays at 18.
    std::cerr << fmt::format(
        "{}: {} frames of {} x {} at {} per second written to {}\n", archive.FileName().string(),
        box.PlayingOrder().size(), frames.Width(), frames.Height(), box.FrameRate(),
        *type == AnimationFileType::PngSeries
            ? fmt::format("{} ... {}", targets.front().string(), targets.back().string())
            : output.string());
    return kExitOk;
}

} // namespace

void AddAnimateCommand(CLI::App& app, int& exit_code) {
    // The parser writes to these options after this function has returned, so the callback holds a
    // shared pointer that keeps them alive.
    auto options = std::make_shared<AnimateArguments>();
    CLI::App* command = app.add_subcommand(
        "animate", "Save pictures of an archive as an animation, as the animation window does: "
                   "one picture cut into cells, or 2 to 9 pictures of one size as frames, written "
                   "as AVI, animated GIF, APNG or a numbered series of PNG files.");
    command->add_option("ARCHIVE", options->archive, "The .ALD or .DAT archive")->required();
    AddKindOption(*command, options->kind);
    command
        ->add_option("ENTRY", options->entries,
                     "Entry numbers (from 1), names or shell-style patterns, case ignored: the "
                     "picture to cut, or the "
                     "pictures in frame order")
        ->required();
    options->cell_option = command->add_option(
        "--cell", options->cell, "W,H: cut the one picture into cells of W x H, row by row");
    command->add_flag("--frames", options->frames, "Take each picture as one frame");
    command
        ->add_option("--rate", options->rate,
                     fmt::format("Frames per second, {} to {} (above 18 plays at 18, as the "
                                 "window does)",
                                 kLowestRate, kHighestRate))
        ->required()
        ->check(CLI::Range(kLowestRate, kHighestRate));
    command->add_option("--first", options->first,
                        "The first frame saved, from 1 (default 1); a first frame after the last "
                        "wraps past the end");
    options->last_option = command->add_option(
        "--last", options->last, "The last frame saved (default: the animation's last)");
    command
        ->add_option("-o,--output", options->output,
                     "The file: .avi, .gif, .apng, or .png for NAME0001.png, NAME0002.png, ... "
                     "beside it")
        ->required();
    command->add_flag("--overwrite", options->overwrite, "Replace existing files");
    command->add_option("--plugin-dir", options->plugins.plugin_dir,
                        "Where to look for ifvsp.spi, ifpms.spi and ifqnt.spi when they are not "
                        "beside the program");
    command->add_flag("--no-plugins", options->plugins.no_plugins,
                      "Use no plug-ins: VSP, QNT and 16-bit PMS pictures fail");
    // Nothing runs until the parser calls this. `exit_code` is captured by reference and must
    // outlive the parsing.
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunAnimate(*options); }); });
}

} // namespace tessaly::cli
