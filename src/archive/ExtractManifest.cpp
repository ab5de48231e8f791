/*
 * Turns the record of an extraction into JSON text and reads such text back, refusing whatever
 * does not fit. ManifestJson feeds entries and volumes straight to JsonText, with WritePicture
 * adding the picture object and FileTimeText the time stamp. ParseManifest goes the other way: it
 * parses the whole text into a tree, then reads each record through a RecordReader, whose errors
 * name the field and the entry. The two sides must agree on field names, on which fields depend on
 * the kind or format, and on the shared name tables. Entries come back sorted by link.
 */
#include "archive/ExtractManifest.h"

#include "base/Error.h"
#include "text/Cp932.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <type_traits>
#include <vector>

namespace tessaly {
namespace {

using nlohmann::json;

// ManifestJson writes this number and ParseManifest accepts no other, so raising it makes every
// manifest written before unreadable unless the check there changes too.
constexpr int kManifestVersion = 1;
// A file time counts units of 100 nanoseconds, hence ten million to the second.
constexpr std::int64_t kFileTimeUnitsPerSecond = 10'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDaysFrom1601To1970 = 134'774;

struct KindName {
    TAldKind kind;
    const char* name;
};
// Read in both directions: KindText looks up the name to write, ParseManifest the kind to take. A
// kind added here also has to be named in the parser's error message, which spells out the list by
// hand.
constexpr KindName kKindNames[] = {{akAld, "ald"}, {akCgDat, "cg-dat"}, {akDiskDat, "disk-dat"}};

// Searches the table in order. A kind without a row yields an empty text, which ParseManifest
// would refuse as an unknown kind.
const char* KindText(TAldKind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind)
            return k.name;
    return "";
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before. That puts
    // the leap day at the very end of the year, where it shifts no other month.
    y -= m <= 2;
    // Integer division rounds toward zero, so a negative year is first moved down by 399 to get
    // the floor: year -1 becomes -400 and falls in era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The month index runs from March = 0 to February = 11, and (153 * index + 2) / 5 gives the
    // days before that month. The -3 wraps as an unsigned number, but the sum wraps back: May
    // gives 2, and 61 days for March and April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 itself: era 4, year 369 of the era, day 306 of the year, so 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Undoes DaysFromCivil step by step, with the same eras and years that start in March. The results
// go into the three reference parameters. ParseFileTimeText relies on the pair being exact
// inverses for real dates.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count before dividing by 365. For day 135080 of the era:
    // 135080 - 92 + 3 - 0 = 134991, which gives year 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so they get it back here: day 0
    // yields 1969 + 1 = 1970.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Lower case matters: IsSha256 accepts no capitals, and the manifest's names and palettes are
// written with these digits.
constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, std::uint8_t byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// The parameter of the loop is unsigned char so that bytes from 0x80 up do not turn negative on
// the way to AppendHex.
std::string HexOf(std::string_view bytes) {
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const unsigned char c : bytes)
        AppendHex(hex, c);
    return hex;
}

// Reads two digits at a time, in either case. An odd length or a character that is no hex digit
// gives no value, while an empty text gives an empty string, so callers must tell the two apart.
std::optional<std::string> BytesOfHex(std::string_view hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // from_chars stops quietly at the first character it cannot use: "4g" reads as 4 without
        // an error. Only the end position shows that the second digit was bad.
        if (ec != std::errc{} || end != hex.data() + i + 2)
            return std::nullopt;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// Capitals are refused, so one hash has one spelling and can be compared as plain text. An empty
// text fails too, which leaves the empty string free to mean "no hash recorded".
bool IsSha256(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// JSON text laid out as nlohmann's dump(2) lays it out: two spaces per level, every item on a
// line of its own. The caller gives each object's keys in sorted order, as nlohmann's objects
// hold them. Writing the text directly keeps the manifest of thousands of entries from being
// built as a tree of objects first, which took longer than the rest of its writing.
class JsonText {
public:
    // The separator and indent come before the push, because the bracket still belongs to the
    // enclosing level. Every Open needs its Close, or the depth stays wrong for all that follows.
    void Open(char bracket) {
        BeforeValue();
        text_ += bracket;
        empty_.push_back(true);
    }
    void Close(char bracket) {
        const bool empty = empty_.back();
        // Popping before the line break puts the closing bracket at the indent of the enclosing
        // level. A container that stayed empty gets no break at all and comes out as [] or {}.
        empty_.pop_back();
        if (!empty)
            NewLine();
        text_ += bracket;
    }
    // Valid only inside an open object, and a value must follow. The key takes the comma and the
    // new line, so the value after it must not; after_key_ carries that to BeforeValue.
    void Key(std::string_view key) {
        BeforeItem();
        Quoted(key);
        text_ += ": ";
        after_key_ = true;
    }
    void String(std::string_view value) {
        BeforeValue();
        Quoted(value);
    }
    void Number(std::int64_t value) {
        BeforeValue();
        fmt::format_to(std::back_inserter(text_), "{}", value);
    }
    void Flag(bool value) {
        BeforeValue();
        text_ += value ? "true" : "false";
    }
    // Writes a key and its value, picking the form by type. The test for bool has to come first,
    // since bool also counts as an integral type and would be written as 0 or 1.
    template <typename T> void Field(std::string_view key, const T& value) {
        Key(key);
        if constexpr (std::is_same_v<T, bool>)
            Flag(value);
        else if constexpr (std::is_integral_v<T>)
            Number(static_cast<std::int64_t>(value));
        else
            String(value);
    }
    // Moves the text out, so call it once, after the last Close.
    std::string Take() { return std::move(text_); }

private:
    // Tells three cases apart: a value after its key continues the line, an item of an array gets
    // a comma and a line of its own, and the outermost value gets nothing before it.
    void BeforeValue() {
        if (after_key_)
            after_key_ = false;
        else if (!empty_.empty())
            BeforeItem();
    }
    // Needs an open container, since it looks at the innermost flag. The first item gets no comma,
    // and clearing the flag makes the next one ask for it and makes Close break the line.
    void BeforeItem() {
        if (!empty_.back())
            text_ += ',';
        empty_.back() = false;
        NewLine();
    }
    void NewLine() {
        text_ += '\n';
        // The number of open containers is the depth, so an item inside two of them starts after
        // four spaces.
        text_.append(2 * empty_.size(), ' ');
    }
    void Quoted(std::string_view value) {
        // Plain ASCII is escaped by hand below, which spares a json object for nearly every
        // string. One byte from 0x80 up sends the whole text to the library, whose dump throws on
        // invalid UTF-8.
        const bool ascii = std::all_of(value.begin(), value.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii) {
            // nlohmann checks the UTF-8 and refuses what is not.
            text_ += json(value).dump();
            return;
        }
        text_ += '"';
        for (const char c : value) {
            switch (c) {
            case '"':
                text_ += "\\\"";
                break;
            case '\\':
                text_ += "\\\\";
                break;
            case '\b':
                text_ += "\\b";
                break;
            case '\f':
                text_ += "\\f";
                break;
            case '\n':
                text_ += "\\n";
                break;
            case '\r':
                text_ += "\\r";
                break;
            case '\t':
                text_ += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    text_ += "\\u00";
                    AppendHex(text_, static_cast<std::uint8_t>(c));
                } else {
                    text_ += c;
                }
            }
        }
        text_ += '"';
    }

    std::string text_;
    std::vector<bool> empty_; // of each open object or array, whether it holds nothing yet
    // True between a key and the start of its value, even when that value is an object or array.
    bool after_key_ = false;
};

std::string PaletteHex(const std::vector<PaletteEntry>& palette) {
    std::string hex;
    hex.reserve(palette.size() * 6);
    for (const PaletteEntry& p : palette) {
        AppendHex(hex, p.r);
        AppendHex(hex, p.g);
        AppendHex(hex, p.b);
    }
    return hex;
}

// Keys are written in sorted order, as JsonText expects, so a new field has to go in its
// alphabetical place. Which fields appear depends on the format, and ParsePicture demands them by
// the same formats.
void WritePicture(JsonText& out, const RecordedPicture& picture) {
    const bool pm = picture.format == PictureFormat::Pms || picture.format == PictureFormat::Pms16;
    const bool qnt = picture.format == PictureFormat::Qnt;
    out.Open('{');
    if (picture.format == PictureFormat::Pms16 || qnt)
        out.Field("alpha", picture.has_alpha);
    if (pm)
        out.Field("alpha_depth", picture.alpha_depth);
    if (picture.bank)
        out.Field("bank", *picture.bank);
    out.Field("height", picture.height);
    out.Field("kind", std::string_view(RecordedKindName(picture.format)));
    if (picture.mask)
        out.Field("mask", *picture.mask);
    if (!picture.palette.empty())
        out.Field("palette", PaletteHex(picture.palette));
    if (pm)
        out.Field("transparent", picture.transparent);
    if (pm || qnt)
        out.Field("version", picture.version);
    out.Field("width", picture.width);
    out.Field("x", picture.x);
    out.Field("y", picture.y);
    out.Close('}');
}

// Reads the fields of one record, each refused with the record's label and the field's name.
class RecordReader {
public:
    // `prefix` goes before the field names in messages ("picture.").
    RecordReader(const json& record, std::filesystem::path manifest, std::string label,
                 std::string prefix = {})
        : record_(record), manifest_(std::move(manifest)), label_(std::move(label)),
          prefix_(std::move(prefix)) {}

    // Never returns, which lets the checks below go straight on to use the value. With the prefix
    // "picture." a bad width is reported as field "picture.width".
    [[noreturn]] void Fail(std::string_view field, const std::string& reason) const {
        throw Error(ErrorKind::ManifestInvalid,
                    fmt::format("field \"{}{}\": {}", prefix_, field, reason), manifest_, label_);
    }
    // Lets messages name an entry better as more of it is read: first by its place in the list,
    // then by its link, last by link and name.
    void SetLabel(std::string label) { label_ = std::move(label); }

    // A field set to null counts as absent. Callers test this first, because at() throws the
    // library's own exception for a missing key instead of a manifest error.
    bool Has(const char* field) const {
        return record_.contains(field) && !record_.at(field).is_null();
    }
    // Both bounds are inclusive. A number with a fraction part, even 1.0, is stored as floating
    // point by the parser and refused as no whole number.
    std::int64_t Integer(const char* field, std::int64_t min, std::int64_t max) const {
        if (!Has(field))
            Fail(field, "missing");
        const json& value = record_.at(field);
        if (!value.is_number_integer())
            Fail(field, fmt::format("{} is no whole number", value.dump()));
        // A value beyond the signed range would turn negative if converted. It is held at
        // INT64_MAX instead, so it fails against the smaller upper bounds the callers give, and
        // the message still shows the number as written.
        const std::int64_t number =
            value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX
                ? INT64_MAX
                : value.get<std::int64_t>();
        if (number < min || number > max)
            Fail(field, fmt::format("{} is not from {} to {}", value.dump(), min, max));
        return number;
    }
    // Optional covers only absence or null. A field that is present with the wrong type or out of
    // range still fails, as in Integer.
    std::optional<std::int64_t> OptionalInteger(const char* field, std::int64_t min,
                                                std::int64_t max) const {
        if (!Has(field))
            return std::nullopt;
        return Integer(field, min, max);
    }
    std::string Text(const char* field) const {
        if (!Has(field))
            Fail(field, "missing");
        const json& value = record_.at(field);
        if (!value.is_string())
            Fail(field, fmt::format("{} is no text", value.dump()));
        return value.get<std::string>();
    }
    std::optional<std::string> OptionalText(const char* field) const {
        if (!Has(field))
            return std::nullopt;
        return Text(field);
    }
    bool Flag(const char* field) const {
        if (!Has(field))
            Fail(field, "missing");
        const json& value = record_.at(field);
        if (!value.is_boolean())
            Fail(field, fmt::format("{} is neither true nor false", value.dump()));
        return value.get<bool>();
    }
    // Returns a reference into the parsed tree, valid as long as the tree lives.
    const json& Object(const char* field) const {
        if (!Has(field))
            Fail(field, "missing");
        const json& value = record_.at(field);
        if (!value.is_object())
            Fail(field, "is no object");
        return value;
    }

private:
    const json& record_;
    std::filesystem::path manifest_;
    std::string label_;
    std::string prefix_;
};

std::vector<PaletteEntry> ParsePalette(const RecordReader& reader, const std::string& hex,
                                       std::size_t entries) {
    const std::optional<std::string> bytes = BytesOfHex(hex);
    // Three bytes a colour: 256 colours need 768 bytes or 1536 digits, 16 colours need 48 bytes or
    // 96 digits. The exact size check is what makes the indexing below stay in range.
    if (!bytes || bytes->size() != entries * 3)
        reader.Fail("palette", fmt::format("is not {} colours of 6 hex digits (RRGGBB)", entries));
    std::vector<PaletteEntry> palette(entries);
    for (std::size_t i = 0; i < entries; ++i)
        palette[i] = {static_cast<std::uint8_t>((*bytes)[3 * i]),
                      static_cast<std::uint8_t>((*bytes)[3 * i + 1]),
                      static_cast<std::uint8_t>((*bytes)[3 * i + 2])};
    return palette;
}

// The kind is read first because it decides which other fields are required. Fields that do not
// apply to the kind are not looked at, and their members keep their defaults.
RecordedPicture ParsePicture(const json& object, const std::filesystem::path& manifest,
                             const std::string& label) {
    RecordReader reader(object, manifest, label, "picture.");
    RecordedPicture picture;
    const std::string kind = reader.Text("kind");
    const std::optional<PictureFormat> format = RecordedKindNamed(kind);
    if (!format)
        reader.Fail("kind", fmt::format("\"{}\" is no picture kind (pms8, pms16, "
                                        "legacy-pms, vsp, qnt)",
                                        kind));
    picture.format = *format;
    const auto field = [&](const char* name, std::int64_t min, std::int64_t max) {
        return reader.Integer(name, min, max);
    };
    picture.x = static_cast<int>(field("x", 0, 65535));
    picture.y = static_cast<int>(field("y", 0, 65535));
    picture.width = static_cast<int>(field("width", 1, 16384));
    picture.height = static_cast<int>(field("height", 1, 16384));
    const bool pm = *format == PictureFormat::Pms || *format == PictureFormat::Pms16;
    if (*format == PictureFormat::Vsp)
        picture.bank = static_cast<int>(field("bank", 0, 15));
    if (*format == PictureFormat::Pms || *format == PictureFormat::LegacyPms)
        picture.mask = static_cast<std::uint16_t>(field("mask", 0, 0xFFFF));
    // The accepted versions differ by format: 1 or 2 for pms8 and pms16, 0 or 1 for qnt. The other
    // kinds carry no version.
    if (pm || *format == PictureFormat::Qnt)
        picture.version = static_cast<int>(field("version", pm ? 1 : 0, pm ? 2 : 1));
    if (pm) {
        picture.alpha_depth = static_cast<std::uint8_t>(field("alpha_depth", 0, 255));
        picture.transparent = static_cast<std::uint8_t>(field("transparent", 0, 255));
    }
    if (*format == PictureFormat::Pms16 || *format == PictureFormat::Qnt) {
        picture.has_alpha = reader.Flag("alpha");
    }
    if (*format == PictureFormat::Pms || *format == PictureFormat::LegacyPms ||
        *format == PictureFormat::Vsp) {
        // A vsp picture has 16 colours, the two other palette formats 256. A pms16 or qnt picture
        // has none, so its palette stays empty and WritePicture leaves the field out.
        picture.palette =
            ParsePalette(reader, reader.Text("palette"), *format == PictureFormat::Vsp ? 16 : 256);
    }
    return picture;
}

} // namespace

// ParseManifest finds a conversion by comparing against these same names, so changing one here
// also changes what is accepted on reading.
const char* ConversionName(EntryConversion conversion) {
    switch (conversion) {
    case EntryConversion::Raw:
        return "raw";
    case EntryConversion::Bmp:
        return "bmp";
    case EntryConversion::Png:
        return "png";
    case EntryConversion::Text:
        return "text";
    }
    return "";
}

// Falls back to the place in the list while no valid link is known, which is the state
// ParseManifest is in at the start of each entry. The name is taken as code-page-932 bytes.
std::string ManifestEntry::Label() const {
    if (link <= 0)
        return fmt::format("entry {} of the list", place);
    if (name.empty())
        return fmt::format("link {}", link);
    return fmt::format("link {} ({})", link, Cp932ToEscapedUtf8(name));
}

// Splits the count into whole seconds and a rest, then the seconds into days and time of day. A
// file time of 0 gives day -134774, written as 1601-01-01T00:00:00Z.
std::string FileTimeText(std::uint64_t filetime) {
    const std::int64_t seconds = static_cast<std::int64_t>(filetime / kFileTimeUnitsPerSecond);
    const std::int64_t units = static_cast<std::int64_t>(filetime % kFileTimeUnitsPerSecond);
    const std::int64_t days = seconds / kSecondsPerDay - kDaysFrom1601To1970;
    const std::int64_t of_day = seconds % kSecondsPerDay;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", y, m, d, of_day / 3600,
                                   of_day / 60 % 60, of_day % 60);
    // The rest is padded to seven digits, since 5 units must read as .0000005 and not as .5. A
    // whole second gets no fraction.
    if (units != 0)
        text += fmt::format(".{:07}", units);
    return text + "Z";
}

// Accepts what FileTimeText writes, and also shorter fractions. Anything else gives no value,
// including years before 1601, where file times begin.
std::optional<std::uint64_t> ParseFileTimeText(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fraction of up to 7 digits]Z
    const auto number = [&](std::size_t at, std::size_t digits, unsigned& value) {
        if (at + digits > text.size())
            return false;
        // Reading into an unsigned type refuses a minus sign, and the end position has to match,
        // so exactly the given number of digits must be there.
        const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + digits, value);
        return ec == std::errc{} && end == text.data() + at + digits;
    };
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test stands first because the fixed positions after it are indexed without
    // further checks. The shortest form, without a fraction, has exactly 20 characters.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text.back() != 'Z' || !number(0, 4, y) ||
        !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi) ||
        !number(17, 2, s))
        return std::nullopt;
    std::int64_t units = 0;
    if (text.size() > 20) {
        // Everything from the end of the seconds up to the closing Z, point included. Two to eight
        // characters mean a point with one to seven digits.
        const std::string_view fraction = text.substr(19, text.size() - 20);
        if (fraction.size() < 2 || fraction.size() > 8 || fraction[0] != '.')
            return std::nullopt;
        std::string digits(fraction.substr(1));
        // Zeros are added on the right, because the digits are a fraction: ".5" becomes 5000000
        // units, half a second.
        digits.resize(7, '0');
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + 7, value);
        if (ec != std::errc{} || end != digits.data() + 7)
            return std::nullopt;
        units = value;
    }
    if (y < 1601 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // The day was checked only against 31. Converting there and back shows whether the month has
    // it: 31 February 1999 comes back as 3 March and is refused.
    const std::int64_t days = DaysFromCivil(y, mo, d);
    std::int64_t check_y = 0;
    unsigned check_m = 0, check_d = 0;
    CivilFromDays(days, check_y, check_m, check_d);
    if (check_m != mo || check_d != d) // 31 February and the like
        return std::nullopt;
    const std::int64_t seconds =
        (days + kDaysFrom1601To1970) * kSecondsPerDay + h * 3600 + mi * 60 + s;
    return static_cast<std::uint64_t>(seconds * kFileTimeUnitsPerSecond + units);
}

// Keys must be given in sorted order at every level, so a new field belongs at its alphabetical
// place. Fields without a value are left out, not written as null.
std::string ManifestJson(const ExtractManifest& manifest) {
    JsonText out;
    out.Open('{');
    out.Key("entries");
    out.Open('[');
    for (const ManifestEntry& entry : manifest.entries) {
        out.Open('{');
        out.Field("conversion", std::string_view(ConversionName(entry.conversion)));
        // The generic form uses forward slashes on every platform, which keeps the manifest the
        // same wherever it is written.
        out.Field("file", entry.file.generic_string());
        if (!entry.file_sha256.empty())
            out.Field("file_sha256", entry.file_sha256);
        if (manifest.kind == akAld)
            out.Field("header_length", entry.header_length);
        out.Field("link", entry.link);
        out.Field("name", Cp932ToUtf8(entry.name));
        // The exact bytes go beside the readable name. ParseManifest takes them back as they are
        // while the readable name still matches them.
        out.Field("name_cp932", HexOf(entry.name));
        if (entry.picture) {
            out.Key("picture");
            WritePicture(out, *entry.picture);
        }
        if (!entry.sha256.empty())
            out.Field("sha256", entry.sha256);
        if (entry.slot > 0)
            out.Field("slot", entry.slot);
        if (entry.filetime)
            out.Field("timestamp", FileTimeText(*entry.filetime));
        out.Field("volume", entry.volume);
        out.Close('}');
    }
    out.Close(']');
    out.Key("set");
    out.Open('{');
    out.Field("kind", std::string_view(KindText(manifest.kind)));
    out.Key("volumes");
    out.Open('[');
    for (const ManifestVolume& volume : manifest.volumes) {
        out.Open('{');
        out.Field("file", volume.file.generic_string());
        out.Field("volume", volume.number);
        out.Close('}');
    }
    out.Close(']');
    out.Close('}');
    out.Field("tessaly_manifest", kManifestVersion);
    out.Close('}');
    return out.Take() + "\n";
}

// Stops at the first problem by throwing a ManifestInvalid error, so a caller gets either a
// complete manifest or none.
ExtractManifest ParseManifest(std::string_view text, const std::filesystem::path& manifest_path) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        throw Error(ErrorKind::ManifestInvalid,
                    fmt::format("not a manifest: the JSON does not read ({})", e.what()),
                    manifest_path);
    }
    if (!root.is_object())
        throw Error(ErrorKind::ManifestInvalid, "not a manifest: no JSON object", manifest_path);
    // The readers and references below all point into root, so it must not be changed or moved
    // until the function ends.
    RecordReader top(root, manifest_path, {});
    // Checked before anything else, so a manifest of another version is reported as such and not
    // by some field it lacks or spells differently.
    if (top.Integer("tessaly_manifest", 1, INT32_MAX) != kManifestVersion)
        top.Fail("tessaly_manifest", fmt::format("only version {} is read", kManifestVersion));

    ExtractManifest manifest;
    const json& set = top.Object("set");
    RecordReader set_reader(set, manifest_path, "set");
    const std::string kind = set_reader.Text("kind");
    const auto known = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                    [&](const KindName& k) { return kind == k.name; });
    if (known == std::end(kKindNames))
        set_reader.Fail("kind", fmt::format("\"{}\" is none of ald, cg-dat, disk-dat", kind));
    manifest.kind = known->kind;
    if (!set.contains("volumes") || !set.at("volumes").is_array() || set.at("volumes").empty())
        set_reader.Fail("volumes", "missing, or no list of volumes");
    // Volume numbers seen so far. They catch duplicates here and later tell whether an entry's
    // volume belongs to the set.
    std::set<std::int32_t> volume_numbers;
    for (std::size_t i = 0; i < set.at("volumes").size(); ++i) {
        const json& record = set.at("volumes").at(i);
        const std::string label = fmt::format("volume {} of the list", i + 1);
        if (!record.is_object())
            throw Error(ErrorKind::ManifestInvalid, "is no object", manifest_path, label);
        RecordReader reader(record, manifest_path, label);
        ManifestVolume volume;
        volume.number = static_cast<std::int32_t>(reader.Integer("volume", 1, 255));
        volume.file = std::filesystem::path(reader.Text("file"));
        if (volume.file.empty())
            reader.Fail("file", "empty");
        if (!volume_numbers.insert(volume.number).second)
            reader.Fail("volume", fmt::format("volume {} is listed twice", volume.number));
        manifest.volumes.push_back(std::move(volume));
    }

    if (!root.contains("entries") || !root.at("entries").is_array())
        top.Fail("entries", "missing, or no list");
    const bool ald = manifest.kind == akAld;
    std::set<std::int32_t> links;
    const json& list = root.at("entries");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& record = list.at(i);
        ManifestEntry entry;
        // Counted from 1 and set before any check, since Label needs it until the link is read.
        entry.place = i + 1;
        if (!record.is_object())
            throw Error(ErrorKind::ManifestInvalid, "is no object", manifest_path, entry.Label());
        RecordReader reader(record, manifest_path, entry.Label());
        // The upper bound is the entry limit of the kind times 255, the highest volume number
        // accepted above.
        entry.link = static_cast<std::int32_t>(
            reader.Integer("link", 1, ald ? kMaxAldEntries * 255 : kMaxDatEntries * 255));
        if (const std::optional<std::string> name = reader.OptionalText("name"))
            entry.name = *name; // UTF-8 for now
        // Label is not used yet because it expects the name in code page 932, and that form is
        // settled only further down.
        reader.SetLabel(fmt::format("link {}", entry.link));
        if (!links.insert(entry.link).second)
            reader.Fail("link", fmt::format("link {} is given twice", entry.link));
        entry.volume = static_cast<std::int32_t>(reader.Integer("volume", 1, 255));
        if (volume_numbers.count(entry.volume) == 0)
            reader.Fail("volume", fmt::format("{} is no volume of the set", entry.volume));
        // Slots start at 1, so 0 stands for "not recorded", and ManifestJson writes the field only
        // above 0.
        entry.slot =
            static_cast<std::int32_t>(reader.OptionalInteger("slot", 1, 0xFFFF).value_or(0));

        // The name: the recorded code-page-932 bytes while the UTF-8 name is the one they
        // give; an edited UTF-8 name is converted.
        const std::optional<std::string> utf8 = reader.OptionalText("name");
        const std::optional<std::string> hex = reader.OptionalText("name_cp932");
        std::optional<std::string> cp932;
        if (hex) {
            cp932 = BytesOfHex(*hex);
            if (!cp932)
                reader.Fail("name_cp932", "is not pairs of hex digits");
        }
        // Keeping matching bytes matters because code page 932 has some characters under more than
        // one code, and converting back could pick a different one. If the readable name is
        // absent, the bytes stand alone; if both are, only a DAT entry gets through.
        if (utf8 && (!cp932 || Cp932ToUtf8(*cp932) != *utf8)) {
            cp932 = Utf8ToCp932(*utf8);
            if (!cp932)
                reader.Fail("name", fmt::format("\"{}\" has no code-page-932 form", *utf8));
        }
        // The length limit counts bytes after conversion, not characters, so a name of double-byte
        // characters reaches it with half as many.
        if (ald) {
            if (!cp932 || cp932->empty())
                reader.Fail("name", "missing");
            if (cp932->size() > kMaxAldNameBytes)
                reader.Fail("name", fmt::format("{} bytes in code page 932; an entry header "
                                                "holds at most {}",
                                                cp932->size(), kMaxAldNameBytes));
            if (cp932->find('\0') != std::string::npos)
                reader.Fail("name", "holds a zero byte");
        }
        entry.name = cp932.value_or(std::string());
        reader.SetLabel(entry.Label());

        if (const std::optional<std::string> stamp = reader.OptionalText("timestamp")) {
            if (!ald)
                reader.Fail("timestamp", "a DAT entry has no time stamp");
            entry.filetime = ParseFileTimeText(*stamp);
            if (!entry.filetime)
                reader.Fail("timestamp", fmt::format("\"{}\" is no UTC time of the form "
                                                     "1999-08-07T06:05:04Z",
                                                     *stamp));
        }
        entry.header_length = static_cast<std::uint32_t>(
            reader.OptionalInteger("header_length", 0, UINT32_MAX).value_or(0));
        const std::string file = reader.Text("file");
        entry.file = std::filesystem::path(file);
        if (file.empty())
            reader.Fail("file", "empty");
        const std::string conversion = reader.Text("conversion");
        const EntryConversion conversions[] = {EntryConversion::Raw, EntryConversion::Bmp,
                                               EntryConversion::Png, EntryConversion::Text};
        // Compares with the names ConversionName gives, so reading and writing cannot drift apart.
        // A new conversion has to be added to the array above as well.
        const auto found =
            std::find_if(std::begin(conversions), std::end(conversions),
                         [&](EntryConversion c) { return conversion == ConversionName(c); });
        if (found == std::end(conversions))
            reader.Fail("conversion",
                        fmt::format("\"{}\" is none of raw, bmp, png, text", conversion));
        entry.conversion = *found;
        // For these two conversions the picture record is required, and its absence is an error.
        // For raw and text a picture field is passed over.
        if (entry.conversion == EntryConversion::Bmp || entry.conversion == EntryConversion::Png)
            entry.picture = ParsePicture(reader.Object("picture"), manifest_path, entry.Label());
        if (const std::optional<std::string> sha = reader.OptionalText("sha256")) {
            if (!IsSha256(*sha))
                reader.Fail("sha256", "is not 64 lower-case hex digits");
            entry.sha256 = *sha;
        }
        if (const std::optional<std::string> sha = reader.OptionalText("file_sha256")) {
            if (!IsSha256(*sha))
                reader.Fail("file_sha256", "is not 64 lower-case hex digits");
            entry.file_sha256 = *sha;
        }
        // Runs after both hashes are read, where an empty string can only mean that the field was
        // absent. If both are absent, the message names sha256.
        if (entry.conversion == EntryConversion::Text &&
            (entry.sha256.empty() || entry.file_sha256.empty()))
            reader.Fail(entry.sha256.empty() ? "sha256" : "file_sha256",
                        "missing: scenario text is taken back only unchanged");
        manifest.entries.push_back(std::move(entry));
    }
    // Links are unique by now, so the order is fully determined. Each entry's place still tells
    // where it stood in the manifest.
    std::sort(manifest.entries.begin(), manifest.entries.end(),
              [](const ManifestEntry& a, const ManifestEntry& b) { return a.link < b.link; });
    return manifest;
}

} // namespace tessaly
