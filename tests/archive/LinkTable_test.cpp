/*
 * Checks the table of volume and number pairs in its two byte layouts, ALD and DAT. Parsing is
 * tested first on hand-written bytes, then writing is tested by size, leading bytes and zero fill,
 * and its output is fed back to the parser. The last checks pin the record counts at which a table
 * grows from one 256-byte sector to two.
 */
#include "archive/LinkTable.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using test::Hex;

// An ALD record is three bytes, the volume and then the number with its low byte first: 03 2C 01
// is volume 3, number 0x012C = 300. A DAT record is two bytes, volume and number. Zero records
// between real ones are kept, so later records hold their positions.
TEST(LinkTable, ReadsTheRecordsOfBothLayouts) {
    struct Case {
        const char* name;
        ArchiveLayout layout;
        std::string bytes;
        std::vector<LinkRecord> want;
    };
    const Case cases[] = {
        {"ald",
         ArchiveLayout::Ald,
         "01 01 00 02 01 00 01 02 00 00 00 00",
         {{1, 1}, {2, 1}, {1, 2}}},
        {"ald gap kept, padding dropped",
         ArchiveLayout::Ald,
         "01 01 00 00 00 00 03 2C 01 00 00 00 00 00 00",
         {{1, 1}, {0, 0}, {3, 300}}},
        {"ald cut record dropped", ArchiveLayout::Ald, "01 01 00 02 02", {{1, 1}}},
        {"ald empty", ArchiveLayout::Ald, "00 00 00 00 00 00", {}},
        {"dat ended by 1A",
         ArchiveLayout::Dat,
         "01 01 02 01 01 02 1A 00 05 05",
         {{1, 1}, {2, 1}, {1, 2}}},
        {"dat gap", ArchiveLayout::Dat, "00 00 02 07 1A 00", {{0, 0}, {2, 7}}},
        // Volume 26 (Z) names a slot, so it is a record and no end mark.
        {"dat volume 26", ArchiveLayout::Dat, "1A 03 1A 00", {{26, 3}}},
        {"dat without end mark", ArchiveLayout::Dat, "06 01 06 02", {{6, 1}, {6, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseLinkTable(c.layout, Hex(c.bytes)), c.want);
    }
}

TEST(LinkTable, WritesWholeSectorsThatReadBack) {
    struct Case {
        const char* name;
        ArchiveLayout layout;
        std::vector<LinkRecord> records;
        std::size_t size;
        std::string head; // the first bytes
    };
    const Case cases[] = {
        {"ald none", ArchiveLayout::Ald, {}, 256, "00 00 00"},
        {"ald",
         ArchiveLayout::Ald,
         {{1, 1}, {0, 0}, {2, 0x102}},
         256,
         "01 01 00 00 00 00 02 02 01 00"},
        {"dat", ArchiveLayout::Dat, {{2, 1}, {1, 1}}, 256, "02 01 01 01 1A 00"},
        {"dat none", ArchiveLayout::Dat, {}, 256, "1A 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = LinkTableBytes(c.layout, c.records);
        // Fatal, because the comparisons below step through the result by the length of the
        // expected head and would run past a shorter one.
        ASSERT_EQ(bytes.size(), c.size);
        const std::vector<std::uint8_t> head = Hex(c.head);
        EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
        // Everything after the head must be zero, so the head also shows where the records and the
        // end mark stop.
        EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(head.size()),
                                bytes.end(), [](std::uint8_t b) { return b == 0; }));
        EXPECT_EQ(ParseLinkTable(c.layout, bytes), c.records);
    }
    // 86 ALD records take 258 bytes: two sectors; 128 DAT records and the end mark 257.
    EXPECT_EQ(LinkTableBytes(ArchiveLayout::Ald, std::vector<LinkRecord>(86, {1, 1})).size(), 512u);
    // 127 records take 254 bytes and leave room for the end mark in the first sector. One record
    // more fills the sector, and the mark opens a second.
    EXPECT_EQ(LinkTableBytes(ArchiveLayout::Dat, std::vector<LinkRecord>(127, {1, 1})).size(),
              256u);
    EXPECT_EQ(LinkTableBytes(ArchiveLayout::Dat, std::vector<LinkRecord>(128, {1, 1})).size(),
              512u);
}

} // namespace
} // namespace tessaly
