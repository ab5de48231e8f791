/*
 * Holds the 16-bit pixel coding to worked examples and to a second, plain decoder, and checks the
 * widening of RGB565 words to 8-bit channels. RandomStream makes command streams, which the random
 * test also cuts and damages; ExpectSameAsPlainDecoder then runs both decoders on each one and
 * compares the count reached and the pixels. The fixed examples check both decoders against
 * written-out results, so an error the two have in common would show there. The widening tests
 * check single words first and then use that function as the measure for whole buffers.
 */
#include "picture/pms/Pms16Coding.h"
#include "picture/pms/Pms16PlainDecoder.h"
#include "support/TestData.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace tessaly {
namespace {

using test::Hex;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

// A stream of every command, mostly fitting the rows of a `width`-pixel picture (so decoding
// goes deep) and now and then not (so it stops): long literal runs and long copies and fills
// among the single pixels, as the fast decoder writes them in chunks.
Bytes RandomStream(std::mt19937& random, int width, std::size_t pixels) {
    // Draws 0 to below - 1, so below must be at least 1.
    const auto pick = [&](int below) { return static_cast<int>(random() % below); };
    const auto byte = [&](int below = 256) { return static_cast<std::uint8_t>(pick(below)); };
    Bytes s;
    std::size_t x = 0, done = 0;
    // The last command may make more pixels than the picture has left; the loop only ensures that
    // there are enough.
    while (done < pixels) {
        const std::size_t left = static_cast<std::size_t>(width) - x;
        // The count byte of a run: mostly one that fits what is left of the row.
        const auto count_byte = [&](std::size_t base, std::size_t per) {
            // A command makes base pixels at count 0 and per more for each count. A pair run with
            // 10 pixels left has base 4 and per 2, so most is 3, and 2 * (3 + 2) = 10 fills the
            // row exactly. With fewer than base left, even count 0 overruns the row.
            const std::size_t most = left >= base ? (left - base) / per : 0;
            // One count in twenty is any byte and may not fit; of the rest, a quarter end as near
            // the row end as they can, and the others fall anywhere up to it.
            const std::size_t n = pick(20) == 0  ? byte()
                                  : pick(4) == 0 ? most
                                                 : pick(int(most) + 1);
            return static_cast<std::uint8_t>(std::min<std::size_t>(n, 255));
        };
        std::size_t made = 1;
        switch (pick(9)) {
        case 0:
        case 1: // a literal run
            made = 1 + pick(pick(4) == 0 ? 40 : 4);
            for (std::size_t i = 0; i < made; ++i) {
                // The low byte comes first and stays below 0xF8, or the decoder would take it for
                // a command.
                s.push_back(byte(0xF8));
                s.push_back(byte());
            }
            break;
        case 2:
            // After the escape the low byte may have any value, including those from 0xF8 up.
            s.insert(s.end(), {0xF8, byte(), byte()});
            break;
        case 3: {
            // The count byte n stands for n + 1 pixels: one byte of bits they share, then one byte
            // for each pixel. Base 1 always fits, as x is below the width here.
            const std::uint8_t n = count_byte(1, 1);
            s.insert(s.end(), {0xF9, n, byte()});
            for (int i = 0; i <= n; ++i)
                s.push_back(byte());
            made = n + 1u;
            break;
        }
        case 4:
            // A copy of one diagonal neighbour makes a single pixel, so made keeps its starting
            // value of 1.
            s.push_back(pick(2) == 0 ? 0xFA : 0xFB);
            break;
        case 5: {
            const std::uint8_t n = count_byte(4, 2);
            s.insert(s.end(), {0xFC, n, byte(), byte(), byte(), byte()});
            made = 2 * (n + 2u);
            break;
        }
        case 6: {
            const std::uint8_t n = count_byte(3, 1);
            s.insert(s.end(), {0xFD, n, byte(), byte()});
            made = n + 3u;
            break;
        }
        default: {
            const std::uint8_t n = count_byte(2, 1);
            // Two of the nine draws land here, so row copies, from two rows up or from one, come
            // up twice as often as a fill.
            s.insert(s.end(), {pick(2) == 0 ? std::uint8_t{0xFE} : std::uint8_t{0xFF}, n});
            made = n + 2u;
            break;
        }
        }
        done += made;
        // Once a run has overshot its row this position no longer matters, as the decoder stops at
        // that command.
        x = (x + made) % static_cast<std::size_t>(width);
    }
    return s;
}

// Decodes into a buffer of garbage with a guard after the picture, and checks the result
// against the plain decoder: the same count, the same pixels, 0 from the stop on, the guard kept.
void ExpectSameAsPlainDecoder(const Bytes& stream, int width, int height) {
    const Pms16PlainPicture want = DecodePms16Plainly(stream, width, height);
    const std::size_t count = want.pixels.size();
    constexpr std::uint16_t kGarbage = 0xA5A5;
    // The buffer starts as garbage, so a pixel the decoder leaves unwritten after a stop shows up
    // as 0xA5A5 instead of passing for 0. The 40 words after the picture catch chunked writes that
    // run too far.
    Words out(count + 40, kGarbage);
    // A failed ASSERT leaves only this helper, not the calling test, so a caller goes on with its
    // next stream.
    ASSERT_EQ(DecodePms16Coding(stream, width, height, out), want.reached);
    ASSERT_EQ(Words(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)), want.pixels);
    ASSERT_EQ(Words(out.begin() + static_cast<std::ptrdiff_t>(count), out.end()),
              Words(40, kGarbage));
}

// The worked examples hold both the fast and the plain decoder.
TEST(Pms16Coding, WorkedExamples) {
    struct Case {
        const char* name;
        int width, height;
        const char* stream;
        Words want;
    };
    // In Q-3 the shared byte 0xE7 holds the top three red bits 111, the top two green bits 00 and
    // the top three blue bits 111, which alone make 0xE01C. The byte 0xC3 adds the low red bits 11
    // and the low blue bits 11, giving 0xF81F; the byte 0x00 adds nothing.
    const Case cases[] = {
        {"Q-1 the command byte is the low byte", 1, 1, "34 12", {0x1234}},
        {"Q-2 escape for low bytes from F8",
         4,
         1,
         "F8 F8 FF  F8 FF FF  1F 00  E0 07",
         {0xFFF8, 0xFFFF, 0x001F, 0x07E0}},
        {"Q-3 the F9 bit split", 2, 1, "F9 01 E7 C3 00", {0xF81F, 0xE01C}},
        {"Q-4 FA above-right, FB above-left",
         3,
         2,
         "01 00 02 00 03 00  FA FB FB",
         {0x0001, 0x0002, 0x0003, 0x0002, 0x0001, 0x0002}},
        {"Q-5 pair run and single run",
         7,
         1,
         "FC 00 11 11 22 22  FD 00 33 33",
         {0x1111, 0x2222, 0x1111, 0x2222, 0x3333, 0x3333, 0x3333}},
        {"Q-6 copies from two rows and one row up",
         2,
         4,
         "01 00 02 00  03 00 04 00  FE 00  FF 00",
         {1, 2, 3, 4, 1, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Words out(c.want.size(), 0);
        EXPECT_EQ(DecodePms16Coding(Hex(c.stream), c.width, c.height, out), c.want.size());
        EXPECT_EQ(out, c.want);
        const Pms16PlainPicture plain = DecodePms16Plainly(Hex(c.stream), c.width, c.height);
        EXPECT_EQ(plain.reached, c.want.size());
        EXPECT_EQ(plain.pixels, c.want);
    }
}

TEST(Pms16Coding, DamagedDataAndReferencesOutsideThePicture) {
    struct Case {
        const char* name;
        int width, height;
        const char* stream;
        std::size_t want_reached;
        Words want;
    };
    // Two kinds of trouble are kept apart. A reference outside the picture gives 0 and decoding
    // goes on, while a run that does not fit its row stops it with none of the run written. An F9
    // run cut off by the end of the data keeps the pixels whose bytes were there: one of three in
    // the case here.
    const Case cases[] = {
        {"FB at x = 0 gives 0", 2, 2, "01 00 02 00  FB 05 00", 4, {1, 2, 0, 5}},
        {"FA at the last column gives 0", 2, 2, "01 00 02 00  05 00 FA", 4, {1, 2, 5, 0}},
        {"FA and FB on row 0 give 0", 2, 1, "FA FB", 2, {0, 0}},
        {"FF on row 0 copies zeros", 3, 1, "FF 00 07 00", 3, {0, 0, 7}},
        {"ends inside a pixel", 2, 1, "01 00 02", 1, {1, 0}},
        {"ends inside an F9 run", 3, 1, "F9 02 E7 C3", 1, {0xF81F, 0, 0}},
        {"F9 run past the row end", 2, 1, "F9 02 E7 C3 00 00", 0, {0, 0}},
        {"pair run past the row end", 3, 1, "FC 00 01 00 02 00", 0, {0, 0, 0}},
        {"single run past the row end", 3, 1, "01 00 FD 00 09 00", 1, {1, 0, 0}},
        {"row copy past the row end", 2, 2, "01 00 02 00  03 00 FF 00", 3, {1, 2, 3, 0}},
        {"trailing padding is ignored", 1, 1, "34 12 00 00 00", 1, {0x1234}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Words out(c.want.size(), 0);
        EXPECT_EQ(DecodePms16Coding(Hex(c.stream), c.width, c.height, out), c.want_reached);
        EXPECT_EQ(out, c.want);
        const Pms16PlainPicture plain = DecodePms16Plainly(Hex(c.stream), c.width, c.height);
        EXPECT_EQ(plain.reached, c.want_reached);
        EXPECT_EQ(plain.pixels, c.want);
    }
}

TEST(Pms16Coding, MatchesThePlainDecoderOnRandomCutAndDamagedStreams) {
    // Widths around the chunk sizes the decoder writes in, and rows of one pixel.
    const int widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100};
    const int heights[] = {1, 2, 3, 5, 11};
    // A fixed seed repeats the same streams on each run. All sizes draw from this one generator,
    // so an added draw changes every stream after it.
    std::mt19937 random(1601);
    for (const int width : widths) {
        for (const int height : heights) {
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE(testing::Message() << width << " x " << height << " round " << round);
                const std::size_t pixels = static_cast<std::size_t>(width) * height;
                const Bytes stream = RandomStream(random, width, pixels);
                ExpectSameAsPlainDecoder(stream, width, height);
                // Cut inside the last 40 bytes, where the decoder leaves its chunked path, and
                // at a few places before.
                for (std::size_t cut = 1; cut <= std::min<std::size_t>(40, stream.size()); ++cut)
                    ExpectSameAsPlainDecoder(Bytes(stream.begin(), stream.end() - cut), width,
                                             height);
                // These cuts may fall at 0, so an empty stream is tried as well.
                for (int i = 0; i < 4; ++i) {
                    const std::size_t cut = random() % stream.size();
                    ExpectSameAsPlainDecoder(Bytes(stream.begin(), stream.begin() + cut), width,
                                             height);
                }
                // Damaged bytes: counts that no longer fit, commands where pixels were.
                Bytes damaged = stream;
                // The three places may coincide, and a new byte may equal the old one, so some
                // damaged streams differ in fewer than three bytes.
                for (int i = 0; i < 3; ++i)
                    damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
                ExpectSameAsPlainDecoder(damaged, width, height);
            }
        }
    }
}

TEST(Pms16Coding, RunsEndingAtTheRowEndAndThePictureEnd) {
    struct Case {
        const char* name;
        int width, height;
        const char* stream;
    };
    // The counts are chosen to land on the edge: FD 0E makes 14 + 3 = 17 pixels, FC 08 makes 2 *
    // (8 + 2) = 20 and FF 12 copies 18 + 2 = 20. In the one-pixel-wide picture FA and FB both
    // point outside and give 0, and FF 00 must stop, because the shortest copy is two pixels.
    const Case cases[] = {
        {"fill to the last pixel of the picture", 17, 2, "FD 0E 01 00  01 00 02 00 FD 0C 03 00"},
        {"pair run to the row end, then a copy of it to the picture end", 20, 2,
         "FC 08 01 00 02 00 FF 12"},
        {"literals to the row end and on into the next row", 3, 2,
         "01 00 02 00 03 00 04 00 05 00 06 00"},
        {"copy two rows up to the picture end", 9, 3, "FD 06 07 00 FD 06 08 00 FE 07"},
        {"one pixel wide", 1, 4, "01 00 FA FB FF 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameAsPlainDecoder(Hex(c.stream), c.width, c.height);
    }
}

TEST(Pms16Coding, Rgb565WidensByBitReplication) {
    struct Case {
        std::uint16_t word;
        int r, g, b;
    };
    // The top bits of a channel are repeated below it to fill 8 bits. In 0x1234 red is 2, giving
    // 16; green is 17, giving 68 + 1 = 69; blue is 20, giving 160 + 5 = 165.
    const Case cases[] = {
        {0xFFFF, 255, 255, 255}, {0x1800, 24, 0, 0},      {0x01E0, 0, 60, 0},
        {0xE800, 239, 0, 0},     {0x8410, 132, 130, 132}, {0x1234, 16, 69, 165},
        {0xFFF8, 255, 255, 198}, {0x0000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const Rgb888 got = Rgb565ToRgb888(c.word);
        EXPECT_EQ(got.r, c.r);
        EXPECT_EQ(got.g, c.g);
        EXPECT_EQ(got.b, c.b);
    }
}

TEST(Pms16Coding, WholeBuffersWidenAsEachWordDoes) {
    Words words(65536);
    Bytes alpha(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The factor is odd, so multiplying by it modulo 65536 maps no two indices to the same
        // word.
        words[i] = static_cast<std::uint16_t>(i * 40503u); // every word once, in a scattered order
        alpha[i] = static_cast<std::uint8_t>(i * 7);
    }
    // Lengths that leave a tail after whole groups of eight, and the guard after the output.
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{13}, words.size()}) {
        SCOPED_TRACE(count);
        const std::span<const std::uint16_t> some(words.data(), count);
        // Four extra bytes of 0xEE follow each output, to show a group write that goes past the
        // last pixel.
        Bytes bgra(4 * count + 4, 0xEE), bgra_opaque(4 * count + 4, 0xEE), bgr(3 * count + 4, 0xEE);
        Rgb565ToBgra(some, std::span<const std::uint8_t>(alpha).first(count), bgra.data());
        // An empty alpha span asks for opaque pixels, so each alpha byte must come out as 255.
        Rgb565ToBgra(some, {}, bgra_opaque.data());
        Rgb565ToBgr(some, bgr.data());
        for (std::size_t i = 0; i < count; ++i) {
            const Rgb888 c = Rgb565ToRgb888(words[i]);
            ASSERT_EQ(Bytes(bgra.begin() + 4 * i, bgra.begin() + 4 * i + 4),
                      Bytes({c.b, c.g, c.r, alpha[i]}));
            ASSERT_EQ(Bytes(bgra_opaque.begin() + 4 * i, bgra_opaque.begin() + 4 * i + 4),
                      Bytes({c.b, c.g, c.r, 255}));
            ASSERT_EQ(Bytes(bgr.begin() + 3 * i, bgr.begin() + 3 * i + 3), Bytes({c.b, c.g, c.r}));
        }
        EXPECT_EQ(Bytes(bgra.end() - 4, bgra.end()), Bytes(4, 0xEE));
        EXPECT_EQ(Bytes(bgra_opaque.end() - 4, bgra_opaque.end()), Bytes(4, 0xEE));
        EXPECT_EQ(Bytes(bgr.end() - 4, bgr.end()), Bytes(4, 0xEE));
    }
}

} // namespace
} // namespace tessaly
