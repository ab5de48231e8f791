#include "text/ScenarioText.h"

#include "base/ByteReader.h"
#include "text/SjisString.h"

namespace tessaly {

namespace {

constexpr bool IsSjisTrailByte(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

constexpr bool IsHalfWidthKana(std::uint8_t b) {
    return b >= 0xA0 && b <= 0xDF;
}

constexpr std::uint8_t kVoicedMark = 0xDE;
constexpr std::uint8_t kSemiVoicedMark = 0xDF;

// The full-width form of one one-byte kana standing alone; 0 for none (0xA0 and the two marks).
std::uint16_t KanaCode(std::uint8_t k) {
    if (k >= 0xA7 && k <= 0xAB) // small a i u e o
        return static_cast<std::uint16_t>(k * 2 + 0x8151);
    if (k >= 0xAC && k <= 0xAE) // small ya yu yo
        return static_cast<std::uint16_t>(k * 2 + 0x8189);
    if (k >= 0xB1 && k <= 0xB5) // a i u e o
        return static_cast<std::uint16_t>(k * 2 + 0x813E);
    if (k >= 0xB6 && k <= 0xC1) // ka .. chi
        return static_cast<std::uint16_t>(k * 2 + 0x813D);
    if (k >= 0xC2 && k <= 0xC4) // tsu te to
        return static_cast<std::uint16_t>(k * 2 + 0x813E);
    if (k >= 0xC5 && k <= 0xC9) // na .. no
        return static_cast<std::uint16_t>(k + 0x8203);
    if (k >= 0xCA && k <= 0xCE) // ha .. ho
        return static_cast<std::uint16_t>(k * 3 + 0x806F);
    if (k >= 0xCF && k <= 0xD3) // ma .. mo
        return static_cast<std::uint16_t>(k + 0x820D);
    if (k >= 0xD4 && k <= 0xD6) // ya yu yo
        return static_cast<std::uint16_t>(k * 2 + 0x813A);
    if (k >= 0xD7 && k <= 0xDB) // ra .. ro
        return static_cast<std::uint16_t>(k + 0x8210);
    switch (k) {
    case 0xA1: // ideographic full stop
        return 0x8142;
    case 0xA2: // corner brackets
        return 0x8175;
    case 0xA3:
        return 0x8176;
    case 0xA4: // ideographic comma
        return 0x8141;
    case 0xA5: // middle dot
        return 0x8145;
    case 0xA6: // wo
        return 0x82F0;
    case 0xAF: // small tsu
        return 0x82C1;
    case 0xB0: // prolonged sound mark
        return 0x815B;
    case 0xDC: // wa
        return 0x82ED;
    case 0xDD: // n
        return 0x82F1;
    default:
        return 0;
    }
}

// The voiced form of a kana followed by the voiced sound mark; 0 when it has none.
std::uint16_t VoicedKanaCode(std::uint8_t k) {
    if (k >= 0xB6 && k <= 0xC1) // ga .. dji
        return static_cast<std::uint16_t>(k * 2 + 0x813E);
    if (k >= 0xC2 && k <= 0xC4) // dzu de do
        return static_cast<std::uint16_t>(k * 2 + 0x813F);
    if (k >= 0xCA && k <= 0xCE) // ba .. bo
        return static_cast<std::uint16_t>(k * 3 + 0x8070);
    return 0;
}

// The semi-voiced form (pa .. po); 0 when it has none.
std::uint16_t SemiVoicedKanaCode(std::uint8_t k) {
    if (k >= 0xCA && k <= 0xCE)
        return static_cast<std::uint16_t>(k * 3 + 0x8071);
    return 0;
}

} // namespace

int ScoCharCode(std::uint8_t first, std::uint8_t second, std::uint16_t& code) {
    code = 0;
    if (IsSjisLeadByte(first)) {
        if (IsSjisTrailByte(second))
            code = static_cast<std::uint16_t>(first * 256 + second);
        return 2;
    }
    if (IsHalfWidthKana(first)) {
        if (second == kVoicedMark) {
            code = VoicedKanaCode(first);
            return 2;
        }
        if (second == kSemiVoicedMark) {
            code = SemiVoicedKanaCode(first);
            return 2;
        }
        code = KanaCode(first);
        return 1;
    }
    if (first == 0x20) {
        code = 0x8140; // full-width space
        return 1;
    }
    return 0;
}

void ScoToText(std::vector<std::string>& lines, std::span<const std::uint8_t> sco) {
    lines.clear();
    std::string pending;
    int short_runs = 0; // breaks since the last kept line
    std::size_t p = 0;
    while (p < sco.size()) {
        ByteReader in(sco, p);
        const std::uint8_t first = in.u8();
        const std::uint8_t second = in.u8(); // 0 past the last byte
        std::uint16_t code = 0;
        const int n = ScoCharCode(first, second, code);
        if (n == 0) {
            if (CharCount(pending) > 2) {
                lines.push_back(pending);
                short_runs = 0;
            } else {
                ++short_runs;
            }
            // Long stretches of script between messages show as one, then two, empty lines.
            if (short_runs == 3 || short_runs == 10)
                lines.emplace_back();
            pending.clear();
            p += 1;
            continue;
        }
        if (code != 0)
            pending += CharCodeToStr(code);
        p += static_cast<std::size_t>(n);
    }
    // Text that no break closes is not kept.
}

} // namespace tessaly
