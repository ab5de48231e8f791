#include "archive/EntryType.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(EntryTypeOf, ComparesTheExtensionIgnoringAsciiCase) {
    struct Case {
        const char* extension;
        EntryType want;
    };
    const Case cases[] = {
        {".PMS", EntryType::Pms},
        {".VSP", EntryType::Vsp},
        {".QNT", EntryType::Qnt},
        {".SCO", EntryType::Sco},
        {".WAV", EntryType::Wav},
        // Any mix of ASCII cases counts.
        {".pms", EntryType::Pms},
        {".Vsp", EntryType::Vsp},
        {".qnt", EntryType::Qnt},
        {".Qnt", EntryType::Qnt},
        {".scO", EntryType::Sco},
        {".sco", EntryType::Sco},
        {".wav", EntryType::Wav},
        {".vsp", EntryType::Vsp},
        // Full-width letters (code page 932) are no ASCII letters.
        {".\x82\x6F\x82\x6C\x82\x72", EntryType::Other},
        // Case folding is for letters only: '@' is 'A' less 1 and '`' is 'a' less 1.
        {".@MS", EntryType::Other},
        {".`ms", EntryType::Other},
        {".pm", EntryType::Other},
        {".pmsx", EntryType::Other},
        // The dot belongs to the extension, and nothing may stand before or after it.
        {"PMS", EntryType::Other},
        {".PMS ", EntryType::Other},
        {"..PMS", EntryType::Other},
        {".PM", EntryType::Other},
        {".PMSX", EntryType::Other},
        {".QNT.", EntryType::Other},
        {"QNT", EntryType::Other},
        {".BMP", EntryType::Other},
        {".TXT", EntryType::Other},
        {".", EntryType::Other},
        {"", EntryType::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EntryTypeOf(c.extension), c.want) << '"' << c.extension << '"';
}

TEST(EntryTypeOf, PicturesArePmsVspAndQnt) {
    struct Case {
        EntryType type;
        bool picture;
    };
    const Case cases[] = {
        {EntryType::Pms, true},  {EntryType::Vsp, true},  {EntryType::Qnt, true},
        {EntryType::Sco, false}, {EntryType::Wav, false}, {EntryType::Other, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPictureType(c.type), c.picture) << static_cast<int>(c.type);
}

} // namespace
} // namespace tessaly
