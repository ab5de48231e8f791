#include "base/ByteSource.h"
#include "support/ErrorMessage.h"
#include "support/TestData.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaly {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kTen = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// The same reads through either source over the same ten bytes: the count, and what lands in
// a buffer that starts filled with 0xEE, so bytes the read leaves alone would show.
TEST(ByteSource, BothSourcesReadAtAnOffsetAndGiveZerosPastTheEnd) {
    test::TempDir temp;
    const auto path = temp.path() / "ten";
    test::WriteFileBytes(path, kTen);
    const FileByteSource file(path);
    const MemoryByteSource memory(kTen);

    struct Case {
        const char* what;
        std::int64_t offset;
        std::size_t length;
        std::size_t want_count;
        Bytes want;
    };
    const Case cases[] = {
        {"inside", 2, 3, 3, {12, 13, 14}},
        {"the whole", 0, 10, 10, kTen},
        {"up to the last byte", 7, 3, 3, {17, 18, 19}},
        {"across the end", 8, 5, 2, {18, 19, 0, 0, 0}},
        {"at the end", 10, 3, 0, {0, 0, 0}},
        {"far past the end", 1'000'000, 2, 0, {0, 0}},
        {"a negative offset", -1, 2, 0, {0, 0}},
        {"nothing asked", 4, 0, 0, {}},
    };
    for (const ByteSource* source :
         {static_cast<const ByteSource*>(&file), static_cast<const ByteSource*>(&memory)}) {
        EXPECT_EQ(source->size(), 10);
        for (const Case& c : cases) {
            Bytes out(c.length, 0xEE);
            EXPECT_EQ(source->read_at(c.offset, out), c.want_count) << c.what;
            EXPECT_EQ(out, c.want) << c.what;
        }
    }
}

TEST(MemoryByteSource, AnEmptySourceReadsAsZeros) {
    const MemoryByteSource empty({});
    EXPECT_EQ(empty.size(), 0);
    Bytes out(4, 0xEE);
    EXPECT_EQ(empty.read_at(0, out), 0u);
    EXPECT_EQ(out, Bytes(4, 0));
    EXPECT_EQ(empty.descriptor(), -1);
}

TEST(FileByteSource, GivesTheDescriptorOfTheFileItReads) {
    test::TempDir temp;
    const auto path = temp.path() / "ten";
    test::WriteFileBytes(path, kTen);
    const FileByteSource source(path);
    EXPECT_EQ(source.path(), path);
    const int fd = source.descriptor();
    ASSERT_GE(fd, 0);
    // The descriptor is the file's: the same inode, and reading through it gives its bytes.
    struct stat by_fd {};
    struct stat by_path {};
    ASSERT_EQ(::fstat(fd, &by_fd), 0);
    ASSERT_EQ(::stat(path.c_str(), &by_path), 0);
    EXPECT_EQ(by_fd.st_ino, by_path.st_ino);
    EXPECT_EQ(by_fd.st_dev, by_path.st_dev);
    Bytes out(4);
    ASSERT_EQ(::pread(fd, out.data(), out.size(), 3), 4);
    EXPECT_EQ(out, (Bytes{13, 14, 15, 16}));
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST(FileByteSource, ClosesItsDescriptorWhenItGoesAway) {
    test::TempDir temp;
    const auto path = temp.path() / "ten";
    test::WriteFileBytes(path, kTen);
    int fd = -1;
    {
        const FileByteSource source(path);
        fd = source.descriptor();
        ASSERT_GE(fd, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

TEST(FileByteSource, RefusesWhatIsNoRegularFileNamingIt) {
    test::TempDir temp;
    std::filesystem::create_directory(temp.path() / "folder");
    struct Case {
        std::filesystem::path path;
        const char* reason;
    };
    const Case cases[] = {
        {temp.path() / "missing", "cannot open: No such file or directory"},
        {temp.path() / "folder", "cannot open: it is a folder"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::ErrorMessageOf([&] { FileByteSource source(c.path); }),
                  c.path.string() + ": " + c.reason);
    }
}

// The size is the file's when it was opened; bytes added later are not counted, but a read
// sees what the file holds now.
TEST(FileByteSource, KeepsTheSizeItWasOpenedWith) {
    test::TempDir temp;
    const auto path = temp.path() / "grows";
    test::WriteFileBytes(path, {1, 2});
    const FileByteSource source(ReadOnlyFile{path});
    test::WriteFileBytes(path, {1, 2, 3, 4}); // rewritten in place: the same inode
    EXPECT_EQ(source.size(), 2);
    Bytes out(4, 0xEE);
    EXPECT_EQ(source.read_at(0, out), 4u);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4}));
}

} // namespace
} // namespace tessaly
