/*
 * Builds the fixed-pitch lines of the two lists. FileViewLine has Unicode text and measures it
 * with DisplayWidth; InnerListLine has code-page-932 bytes, whose count serves as the width. Both
 * clamp the size before formatting it.
 */
#include "windows/ListLines.h"

#include "text/Cp932.h"
#include "text/SjisString.h"

#include <QList>
#include <algorithm>
#include <limits>

namespace tessaly {
namespace {

constexpr int kFileNameColumns = 13;
constexpr int kFileSizeColumns = 13;
constexpr int kInnerNameColumns = 16;
constexpr int kInnerSizeColumns = 9;

// Serves characters without a code-page-932 form; both ends of a range belong to it.
bool IsWide(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kWide[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    return std::any_of(std::begin(kWide), std::end(kWide),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

// Sizes beyond 32 bits do not occur in these archives; the formatter takes 32-bit values.
std::int32_t ClampedSize(std::int64_t size) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        size, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

} // namespace

int DisplayWidth(const QString& text) {
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        // A half-width katakana is one byte and a kanji two, so "ｱ漢" takes 3 columns.
        if (const auto cp932 = Utf8ToCp932(one.toStdString()); cp932 && !cp932->empty()) {
            width += static_cast<int>(cp932->size());
        } else {
            width += IsWide(c) ? 2 : 1;
        }
    }
    return width;
}

QString FileViewLine(const QString& file_name, std::int64_t size) {
    // "a.dat" takes 5 columns and gets 8 spaces; a 15-column name gives -2, which max turns into
    // none.
    const int padding = std::max(0, kFileNameColumns - DisplayWidth(file_name));
    return QString(padding, u' ') + file_name +
           QString::fromStdString(FormatSize(ClampedSize(size), kFileSizeColumns));
}

std::string InnerListLine(const std::string& cp932_name, std::int64_t size) {
    // Returning here also keeps the unsigned subtraction below from wrapping; a name of exactly 16
    // bytes gets no padding.
    if (cp932_name.size() > kInnerNameColumns) {
        return cp932_name;
    }
    return cp932_name + std::string(kInnerNameColumns - cp932_name.size(), ' ') + " " +
           FormatSize(ClampedSize(size), kInnerSizeColumns);
}

} // namespace tessaly
