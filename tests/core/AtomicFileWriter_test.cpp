/*
 * Checks that WriteFileAtomically either puts the whole new content at a path or leaves everything
 * as it was. The first two tests cover success: new files, replaced files, an empty file and a
 * symbolic link. The last one provokes failures, by a file-size limit or by a path that cannot be
 * written, and checks the error text and then the folder. FilesIn ties them together, since a
 * leftover temporary file would show up as an extra name.
 */
#include "archive/AtomicFileWriter.h"
#include "decode/Error.h"
#include "support/TestData.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace tessaly {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Names only, sorted because directory_iterator gives them in no fixed order. Subfolders are
// listed too but not entered.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomically, WritesAndReplacesWholeFiles) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "OUT.BIN";
    const std::vector<std::uint8_t> first(5000, 0xAB);
    const std::vector<std::uint8_t> second{1, 2, 3};
    WriteFileAtomically(path, first);
    EXPECT_EQ(ReadFileBytes(path), first);
    // The second content is much shorter, 3 bytes after 5000, so any tail left from the first
    // would show.
    WriteFileAtomically(path, second);
    EXPECT_EQ(ReadFileBytes(path), second);
    WriteFileAtomically(dir.path() / "EMPTY", {});
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "EMPTY"), 0u);
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::filesystem::path>{"EMPTY", "OUT.BIN"}));
}

TEST(WriteFileAtomically, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    TempDir dir;
    const std::filesystem::path target = dir.path() / "TARGET";
    WriteFileBytes(target, {9, 9});
    // If the write followed the link, TARGET would change from {9, 9} to {1}. Instead the link
    // itself is replaced by a regular file.
    std::filesystem::create_symlink(target, dir.path() / "LINK");
    WriteFileAtomically(dir.path() / "LINK", std::vector<std::uint8_t>{1});
    EXPECT_EQ(ReadFileBytes(target), (std::vector<std::uint8_t>{9, 9}));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "LINK"));
    EXPECT_EQ(ReadFileBytes(dir.path() / "LINK"), (std::vector<std::uint8_t>{1}));
}

// Each failure must raise an error naming the path, keep what was there, and leave no
// temporary file behind.
TEST(WriteFileAtomically, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::filesystem::path existing = dir.path() / "KEEP.BIN";
    const std::vector<std::uint8_t> old_bytes(100, 0x11);
    WriteFileBytes(existing, old_bytes);
    std::filesystem::create_directory(dir.path() / "SUB");
    WriteFileBytes(dir.path() / "SUB" / "inside", {1});

    struct Case {
        const char* what;
        std::filesystem::path path;
        std::size_t size;
        // Run just before the write. It is empty where the path alone makes the write fail.
        std::function<void()> fault;
        // The start of the message after the path. For the folder case it stops after "cannot
        // create: ", so the system's own wording is left open there.
        const char* reason;
    };
    const Case cases[] = {
        {"the disk refuses the data", existing, 64 * 1024,
         [] {
             // A file-size limit makes write() fail the way a full disk does, also for root.
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             getrlimit(RLIMIT_FSIZE, &limit);
             // Only the soft limit is lowered, which lets the loop raise it again afterwards
             // without special rights. 64 KiB cannot fit under 4096 bytes.
             limit.rlim_cur = 4096;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "cannot write: File too large"},
        {"the disk refuses the data of a new file", dir.path() / "NEW.BIN", 64 * 1024,
         [] {
             // By default SIGXFSZ ends the process; when it is ignored, write() returns an error
             // instead, which becomes "File too large".
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 4096;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "cannot write: File too large"},
        {"a folder stands at the path", dir.path() / "SUB", 10, [] {}, "cannot create: "},
        {"the folder is gone", dir.path() / "GONE" / "X.BIN", 10, [] {},
         "cannot create: No such file or directory"},
    };
    for (const Case& c : cases) {
        rlimit saved{};
        // The limit holds for the whole process, so it is saved before each fault and put back
        // before the checks and the next case.
        getrlimit(RLIMIT_FSIZE, &saved);
        c.fault();
        try {
            WriteFileAtomically(c.path, std::vector<std::uint8_t>(c.size, 0x22));
            // Records the failure without leaving the function, so the limit is still restored
            // below.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            const std::string message = e.what();
            // rfind with position 0 finds the text only at the very start, so this is a prefix
            // test.
            EXPECT_EQ(message.rfind(c.path.string() + ": " + c.reason, 0), 0u) << message;
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(ReadFileBytes(existing), old_bytes) << c.what;
        // The same two names are expected in every case, so this also shows that a failed new
        // file, NEW.BIN, does not appear.
        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::filesystem::path>{"KEEP.BIN", "SUB"}))
            << c.what;
        EXPECT_EQ(FilesIn(dir.path() / "SUB"), (std::vector<std::filesystem::path>{"inside"}));
    }
}

} // namespace
} // namespace tessaly
