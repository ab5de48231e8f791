#include "archive/EntryType.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(EntryTypeOf, ComparesTheExtensionExactly) {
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
        // Only the upper-case forms count.
        {".pms", EntryType::Other},
        {".Vsp", EntryType::Other},
        {".qnt", EntryType::Other},
        {".Qnt", EntryType::Other},
        {".scO", EntryType::Other},
        {".wav", EntryType::Other},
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
