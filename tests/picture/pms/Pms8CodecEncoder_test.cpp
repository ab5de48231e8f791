/*
 * Checks the exact bytes that EncodePms8Pixels emits for small pictures, so a change in which
 * command it prefers fails here even when the new stream would still decode to the same pixels.
 * Each table row pairs pixels, top row first, with the stream wanted for them, and a single loop
 * encodes and compares. The helpers build the inputs that are too long to write out in hex.
 */
#include "picture/pms/Pms8Codec.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <string>

namespace tessaly {
namespace {

using test::Hex;

std::vector<std::uint8_t> Repeat(std::vector<std::uint8_t> unit, int times) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// Distinct values below 0xF8, so no command but a literal fits them.
std::vector<std::uint8_t> Distinct(int count, int offset = 0) {
    // The step 7 shares no factor with 0xF8 (248), so values repeat only after 248 items:
    // Distinct(258) ends with its first ten values again, yet holds no run and no alternating
    // pair.
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<std::uint8_t>((i * 7 + offset) % 0xF8));
    return out;
}

std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Pms8Coder, PicksEachCommandWhereItPays) {
    const std::vector<std::uint8_t> row35 = Distinct(35);
    const std::vector<std::uint8_t> row258 = Distinct(258);
    // A count byte holds the length less the shortest one: FD 00 is 4 equal pixels and FD FF 259,
    // FC 00 is 3 pairs and FC FF 258, FF 00 copies 3 pixels and FF 1B copies 27 + 3 = 30.
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::uint8_t> pixels;
        std::vector<std::uint8_t> want;
    } cases[] = {
        {"literals, and 0xF8 escaping every value from 0xF8", 4, 1, Hex("00 F7 F8 FF"),
         Hex("00 F7 F8 F8 F8 FF")},
        {"shortest run", 4, 1, Hex("22 22 22 22"), Hex("FD 00 22")},
        {"three equal values stay literals", 3, 1, Hex("22 22 22"), Hex("22 22 22")},
        {"longest run, then a literal", 260, 1, std::vector<std::uint8_t>(260, 0x22),
         Hex("FD FF 22 22")},
        {"run of an escaped value", 5, 1, Hex("FB FB FB FB FB"), Hex("FD 01 FB")},
        {"shortest pair run", 6, 1, Hex("01 02 01 02 01 02"), Hex("FC 00 01 02")},
        {"longest pair run, then a literal", 517, 1, Concat({Repeat({1, 2}, 258), {1}}),
         Hex("FC FF 01 02 01")},
        {"copy from the row above", 3, 2, Hex("01 02 03 01 02 03"), Hex("01 02 03 FF 00")},
        {"copy from two rows above", 3, 3, Hex("01 02 03 04 05 06 01 02 03"),
         Hex("01 02 03 04 05 06 FE 00")},
        {"longest copy, then the rest of the row", 259, 2, Concat({row258, {9}, row258, {0xF9}}),
         Concat({row258, Hex("09 FF FF F8 F9")})},
        {"the copy stops where the rows part", 35, 2,
         Concat({row35, std::vector<std::uint8_t>(row35.begin(), row35.begin() + 30),
                 Hex("AA BB CC DD EE")}),
         Concat({row35, Hex("FF 1B AA BB CC DD EE")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.pixels.size(), static_cast<std::size_t>(c.width * c.height));
        std::vector<std::uint8_t> out = Hex("AB"); // appends after what is there
        EncodePms8Pixels(c.pixels, c.width, c.height, out);
        // ASSERT rather than EXPECT, because out[0] and begin() + 1 below need at least one byte.
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], 0xAB);
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 1, out.end()), c.want);
    }
}

} // namespace
} // namespace tessaly
