#pragma once

#include <string_view>

namespace tessaly {

// What an entry holds, as its extension tells: the kinds the program converts, previews or
// plays. The extension is compared exactly, dot included, so only upper-case ones count
// (".PMS", not ".pms"; ".QNT", not ".qnt").
enum class EntryType {
    Pms,   // ".PMS": a PMS picture (8 or 16 bits)
    Vsp,   // ".VSP": a VSP picture, or a legacy 256-colour PMS stored under a VSP name
    Qnt,   // ".QNT": a QNT full-colour picture
    Sco,   // ".SCO": a scenario file
    Wav,   // ".WAV": a sound
    Other, // anything else
};

// The type of an entry with the extension `extension` (from the last dot on, as `ExtensionOf`
// gives it).
constexpr EntryType EntryTypeOf(std::string_view extension) {
    if (extension == ".PMS")
        return EntryType::Pms;
    if (extension == ".VSP")
        return EntryType::Vsp;
    if (extension == ".QNT")
        return EntryType::Qnt;
    if (extension == ".SCO")
        return EntryType::Sco;
    if (extension == ".WAV")
        return EntryType::Wav;
    return EntryType::Other;
}

// A picture the program decodes itself or through a plug-in.
constexpr bool IsPictureType(EntryType type) {
    return type == EntryType::Pms || type == EntryType::Vsp || type == EntryType::Qnt;
}

} // namespace tessaly
