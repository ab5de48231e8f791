// tessaly-cli convert FILE... [--to FORMAT] [-o DIR] [--position X,Y] [--bank N] [--mask N]
#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/PictureInput.h"
#include "picture/PictureFile.h"
#include "picture/PictureFormat.h"

#include <charconv>
#include <fmt/format.h>
#include <iostream>
#include <memory>
#include <set>
#include <system_error>

namespace tessaly::cli {
namespace {

// One instance is filled by CLI11 while it parses and read by RunConvert afterwards. The initial
// values are the defaults, and the text of --to is also compared in AddConvertCommand to mark the
// default format in the help.
struct ConvertOptions {
    std::vector<std::string> files;
    std::string to = "png";
    std::string output = ".";
    std::string position;
    int bank = 0;
    // Kept as text, like the position, because decimal and 0x forms are both accepted; ParseNumber
    // reads it later.
    std::string mask;
    bool overwrite = false;
    // Which of the header settings were given.
    CLI::Option* position_option = nullptr;
    CLI::Option* bank_option = nullptr;
    CLI::Option* mask_option = nullptr;
};

// Reads a whole number in decimal or, after 0x, hexadecimal: "0x1F" loses its prefix and gives 31.
// A bare "0x" is too short for the prefix rule, so it is read as decimal, stops at the x and is
// refused. `value` means something only when the result is true, since a number above `max` has
// already been stored by then.
bool ParseNumber(std::string_view text, unsigned long max, unsigned long& value) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    // `stop == end` refuses trailing characters such as "12a", and `ec` catches overflow of
    // unsigned long. Signs and leading spaces fail too, as from_chars takes neither for an
    // unsigned type.
    return !text.empty() && ec == std::errc{} && stop == end && value <= max;
}

// The names of the formats that `keeps` picks, in the table's order: "a, b and c".
std::string NamesWhere(bool (*keeps)(const PictureCodec&), std::string_view last_separator) {
    std::vector<std::string_view> names;
    for (const PictureCodec& codec : PictureCodecs())
        if (keeps(codec))
            names.emplace_back(codec.name);
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The first name is tested before the last, so a single name gets no separator. Two names
        // are joined by `last_separator` alone; of three, the second gets the comma and the third
        // `last_separator`.
        const std::string_view separator = i == 0                  ? ""
                                           : i + 1 == names.size() ? last_separator
                                                                   : ", ";
        list += fmt::format("{}{}", separator, names[i]);
    }
    return list;
}

// This and the next two are plain functions so that NamesWhere can take them as pointers;
// ParseSettings uses the same one for its check and for the list in its message, so the two agree.
bool HasPosition(const PictureCodec& codec) {
    return codec.has_position;
}
bool HasBank(const PictureCodec& codec) {
    return codec.has_bank;
}
bool HasMask(const PictureCodec& codec) {
    return codec.mask != PaletteMask::kNone;
}

// The header settings the command line gives, checked against the target format.
struct Settings {
    // An empty value means the option was not given, which leaves the source picture's own value
    // in force.
    std::optional<std::pair<int, int>> position;
    std::optional<int> bank;
    std::optional<std::uint16_t> mask;
};

// Throws a usage failure at the first setting that the target lacks or that is out of range. The
// three option pointers must have been set by AddConvertCommand, as they are used without a null
// check.
Settings ParseSettings(const ConvertOptions& options, const PictureCodec& target) {
    Settings settings;
    // The count is asked, not the value: "--bank 0" is a request for bank 0, while no --bank keeps
    // the source's bank, and the field holds 0 in both cases.
    if (options.position_option->count() > 0) {
        if (!HasPosition(target))
            throw CommandFailure(kExitUsage, fmt::format("--position applies to {} only",
                                                         NamesWhere(HasPosition, " and ")));
        // The split is at the first comma, so "10,20,30" leaves "20,30" as Y and ParseNumber
        // refuses it.
        const std::size_t comma = options.position.find(',');
        unsigned long x = 0, y = 0;
        if (comma == std::string::npos ||
            !ParseNumber(std::string_view(options.position).substr(0, comma), 65535, x) ||
            !ParseNumber(std::string_view(options.position).substr(comma + 1), 65535, y))
            throw CommandFailure(kExitUsage,
                                 fmt::format("--position: '{}' is not X,Y with two numbers from 0 "
                                             "to 65535",
                                             options.position));
        settings.position = {static_cast<int>(x), static_cast<int>(y)};
    }
    if (options.bank_option->count() > 0) {
        if (!HasBank(target))
            throw CommandFailure(
                kExitUsage, fmt::format("--bank applies to {} only", NamesWhere(HasBank, " and ")));
        if (options.bank < 0 || options.bank > 15)
            throw CommandFailure(
                kExitUsage,
                fmt::format("--bank: {} is not a palette bank from 0 to 15", options.bank));
        settings.bank = options.bank;
    }
    if (options.mask_option->count() > 0) {
        if (!HasMask(target))
            throw CommandFailure(
                kExitUsage, fmt::format("--mask applies to {} only", NamesWhere(HasMask, " and ")));
        unsigned long mask = 0;
        if (!ParseNumber(options.mask, 0xFFFF, mask))
            throw CommandFailure(kExitUsage,
                                 fmt::format("--mask: '{}' is not a number from 0 to 65535 (or "
                                             "0x0 to 0xFFFF)",
                                             options.mask));
        // The limit of 0xFFFF above makes this narrowing lossless.
        settings.mask = static_cast<std::uint16_t>(mask);
    }
    return settings;
}

// The source's own position, bank and mask carry over where the target has them; the mask
// only between formats that read it the same way (a set bit loads the block in `PM` files and
// skips it in the legacy PMS).
EncodeOptions EncodeOptionsFor(const PictureInfo& source, const PictureCodec& target,
                               const Settings& settings) {
    // The source's values go in first and the command line's after them, so a given setting wins.
    // Position and bank are copied without asking whether the target has them; only the mask is
    // tested here.
    EncodeOptions options;
    options.x = source.x;
    options.y = source.y;
    if (source.bank)
        options.bank = *source.bank;
    if (source.mask && HasMask(target) && CodecOf(source.format).mask == target.mask)
        options.mask = source.mask;
    if (settings.position) {
        options.x = settings.position->first;
        options.y = settings.position->second;
    }
    if (settings.bank)
        options.bank = *settings.bank;
    // A mask from the command line is passed on as typed, in the sense the target gives its bits,
    // even where the source's own mask was not carried over.
    if (settings.mask)
        options.mask = settings.mask;
    return options;
}

// Each input file that is dealt with adds to exactly one of these counts.
struct Tally {
    int written = 0;
    int skipped = 0;
    int failed = 0;
};

int RunConvert(const ConvertOptions& options) {
    const PictureCodec* target = CodecNamed(options.to);
    if (target == nullptr)
        throw CommandFailure(kExitUsage, fmt::format("--to: unknown format {}", options.to));
    const Settings settings = ParseSettings(options, *target);

    // Created only after the format and settings have been accepted, so a usage error leaves no
    // new folder behind.
    const std::filesystem::path folder = CreateOutputFolder(options.output);

    Tally tally;
    // Output files written by this run, so two inputs of the same name never replace each
    // other's result.
    std::set<std::filesystem::path> written;
    for (const std::string& file : options.files) {
        const std::filesystem::path input = file;
        // An Error ends this file alone and the loop goes on. Other exception types are not caught
        // here and end the run.
        try {
            const PictureFile picture = ReadPictureFile(ReadPictureInput(input));
            const EncodeOptions encode = EncodeOptionsFor(picture.info, *target, settings);
            std::vector<std::uint8_t> bytes;
            try {
                bytes = target->encode(picture.bitmap, encode);
            } catch (const Error& e) {
                throw Error(fmt::format("cannot be written as {}: {}", options.to, e.what()));
            }
            // Only the stem of the input counts, so a/pic.pms and b/pic.vsp aim at the same output
            // file.
            const std::filesystem::path path =
                folder / fmt::format("{}{}", input.stem().string(), target->extension);
            std::error_code ec;
            // Resolves links and dot segments as far as the path exists, so one file reached by
            // two spellings has one key. It does not need the output file to exist yet.
            std::filesystem::path key = std::filesystem::weakly_canonical(path, ec);
            if (ec)
                key = path;
            // Must come before the test for an existing file: --overwrite would otherwise let the
            // second input replace the first one's result, and without it the clash would count as
            // a mere skip.
            if (written.count(key) > 0) {
                PrintError(Error(fmt::format("{} was already written from another file in this "
                                             "run; not replaced",
                                             path.string()),
                                 input)
                               .what());
                ++tally.failed;
                continue;
            }
            // The error form: a name the file system refuses (too long, say) fails this file
            // alone, at the write below, instead of ending the run.
            std::error_code status_ec;
            // symlink_status does not follow a link, so even a link to nothing counts as an
            // existing file. A failed query counts as no file and goes on to the write.
            if (std::filesystem::exists(std::filesystem::symlink_status(path, status_ec)) &&
                !options.overwrite) {
                PrintWarning(Error("exists; skipped (--overwrite replaces it)", path).what());
                ++tally.skipped;
                continue;
            }
            try {
                WriteFileAtomically(path, bytes);
            } catch (const Error& e) {
                // The output file's error, reported under the input it was made from.
                throw Error(e.what(), input);
            }
            // Recorded only after the write succeeded, so a failed write leaves the name free for
            // a later input.
            written.insert(key);
            ++tally.written;
        } catch (const Error& e) {
            // Errors of the file readers name the file already; the others get it here.
            PrintError(e.WithFile(input).what());
            ++tally.failed;
        }
    }
    std::cerr << fmt::format("{} {}: {} written, {} skipped, {} failed, into {}\n",
                             options.files.size(), options.files.size() == 1 ? "file" : "files",
                             tally.written, tally.skipped, tally.failed, options.output);
    // Skipped files alone do not make the run fail.
    return tally.failed > 0 ? kExitFailed : kExitOk;
}

} // namespace

// CLI11 keeps references to the fields of `options`, so the callback's copy of the shared pointer
// is what keeps them alive after this function returns. `exit_code` is captured by reference and
// must outlive the parsing.
void AddConvertCommand(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* command = app.add_subcommand(
        "convert", fmt::format("Convert loose picture files ({}) into another picture format.",
                               PictureKindList(", ")));
    command->add_option("FILE", options->files, "The picture files")->required();
    // The names as the table has them; the help tells the default and each format's note.
    std::vector<std::string> names;
    std::string help;
    for (const PictureCodec& codec : PictureCodecs()) {
        // `names` holds the formats already listed, so it must grow only after the separator is
        // chosen. With three formats its size is 0, 1 and 2, giving nothing, a comma and " or ".
        const std::string_view separator = names.empty()                                ? ""
                                           : names.size() + 1 == PictureCodecs().size() ? " or "
                                                                                        : ", ";
        help += fmt::format("{}{}", separator, codec.name);
        if (codec.name == options->to)
            help += " (the default)";
        if (codec.note != nullptr)
            help += fmt::format(" ({})", codec.note);
        names.emplace_back(codec.name);
    }
    // Unknown names are refused during parsing, before RunConvert looks the codec up.
    command->add_option("--to", options->to, help)->check(CLI::IsMember(names));
    command->add_option("-o,--output", options->output,
                        "The output folder, created if missing (default: the current folder)");
    options->position_option = command->add_option(
        "--position", options->position,
        "X,Y display position in pixels (default: the source picture's own, or 0,0)");
    options->bank_option =
        command->add_option("--bank", options->bank, "VSP palette bank, 0 to 15");
    options->mask_option = command->add_option(
        "--mask", options->mask, "Palette mask word of a PMS, decimal or 0x hexadecimal");
    command->add_flag("--overwrite", options->overwrite, "Replace existing files");
    command->callback(
        [options, &exit_code] { exit_code = RunGuarded([&] { return RunConvert(*options); }); });
}

} // namespace tessaly::cli
