#include "base/Error.h"
#include "base/Sha256.h"
#include "support/TestData.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <span>
#include <string>

namespace tessaly {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(Sha256, GivesTheKnownDigestsOfBytesAndOfFiles) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> input;
        const char* want;
    };
    // A file larger than one read piece, so the pieces are joined.
    std::vector<std::uint8_t> large(200'001);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    const Case cases[] = {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", Bytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"large", large, nullptr}, // against the test support's own digest
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string want = c.want != nullptr ? c.want : test::Sha256Hex(c.input);
        EXPECT_EQ(Sha256Hex(c.input), want);
        const std::filesystem::path file = dir.path() / c.name;
        test::WriteFileBytes(file, c.input);
        EXPECT_EQ(FileSha256Hex(file), want);
        // Piece by piece, in pieces of uneven sizes (an empty one among them), as a copy in
        // chunks adds them.
        Sha256 pieces;
        std::size_t at = 0;
        for (std::size_t size = 0; at < c.input.size(); size = size * 3 + 1) {
            const std::size_t take = std::min(size, c.input.size() - at);
            pieces.Add(std::span(c.input).subspan(at, take));
            at += take;
        }
        EXPECT_EQ(pieces.Hex(), want);
    }
}

TEST(Sha256, AFileThatCannotBeReadRaisesAnErrorNamingIt) {
    test::TempDir dir;
    try {
        FileSha256Hex(dir.path() / "missing");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.File(), dir.path() / "missing");
    }
}

} // namespace
} // namespace tessaly
