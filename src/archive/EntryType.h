#pragma once

#include <cstddef>
#include <string_view>

namespace tessaly {

// What an entry holds, as its extension tells: the kinds the program converts, previews or
// plays. The extension is compared whole, dot included, ignoring ASCII case (".PMS", ".pms"
// and ".Pms" alike; tools of today write lower-case names such as "start.sco").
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
    // Only ASCII letters fold: a byte of a double-byte character never matches a letter here,
    // since every extension compared is ASCII through and through.
    const auto same = [extension](std::string_view upper) {
        if (extension.size() != upper.size())
            return false;
        for (std::size_t i = 0; i < upper.size(); ++i) {
            char c = extension[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            if (c != upper[i])
                return false;
        }
        return true;
    };
    if (same(".PMS"))
        return EntryType::Pms;
    if (same(".VSP"))
        return EntryType::Vsp;
    if (same(".QNT"))
        return EntryType::Qnt;
    if (same(".SCO"))
        return EntryType::Sco;
    if (same(".WAV"))
        return EntryType::Wav;
    return EntryType::Other;
}

// A picture the program decodes itself or through a plug-in.
constexpr bool IsPictureType(EntryType type) {
    return type == EntryType::Pms || type == EntryType::Vsp || type == EntryType::Qnt;
}

} // namespace tessaly
