#include "base/AtomicFileWriter.h"
#include "base/Error.h"
#include "base/OutputFile.h"
#include "support/TestData.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::filesystem::path>;

Names FilesIn(const std::filesystem::path& folder) {
    Names names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// One way to make an output file: `WriteFileAtomically`, or an `OutputFile` with its options.
// The named temporary file is the road of file systems without unnamed files.
struct Road {
    std::string name;
    OutputOptions options;
    bool atomic_writer = false;
};

std::vector<Road> Roads(OutputMode mode) {
    std::vector<Road> roads;
    if (mode == OutputMode::Replace)
        roads.push_back({"WriteFileAtomically", {}, true});
    for (const bool named : {false, true})
        for (const bool durable : {false, true})
            roads.push_back({std::string(named ? "named" : "unnamed") +
                                 (durable ? ", durable" : "") +
                                 (mode == OutputMode::Replace ? ", replace" : ", never replace"),
                             {mode, durable, named}});
    return roads;
}

std::vector<Road> AllRoads() {
    auto roads = Roads(OutputMode::Replace);
    for (auto& road : Roads(OutputMode::NeverReplace))
        roads.push_back(std::move(road));
    return roads;
}

// The roads through the class itself.
std::vector<Road> OutputFileRoads() {
    auto roads = AllRoads();
    std::erase_if(roads, [](const Road& road) { return road.atomic_writer; });
    return roads;
}

void Write(const Road& road, const std::filesystem::path& path, const Bytes& bytes) {
    if (road.atomic_writer)
        return WriteFileAtomically(path, bytes);
    OutputFile file(path, road.options);
    file.write(bytes);
    file.commit();
}

// The message of the `Error` that `run` raises, or a failure when it raises none.
std::string ErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

TEST(OutputFile, WritesWholeFilesAndLeavesNoTemporaryFile) {
    for (const Road& road : AllRoads()) {
        SCOPED_TRACE(road.name);
        TempDir dir;
        const Bytes data(5000, 0xAB);
        Write(road, dir.path() / "OUT.BIN", data);
        Write(road, dir.path() / "EMPTY", {});
        EXPECT_EQ(ReadFileBytes(dir.path() / "OUT.BIN"), data);
        EXPECT_EQ(std::filesystem::file_size(dir.path() / "EMPTY"), 0u);
        EXPECT_EQ(FilesIn(dir.path()), (Names{"EMPTY", "OUT.BIN"}));
    }
}

// `write` appends at the end whatever `write_at` patched before it; after `commit` the file
// takes no more writes.
TEST(OutputFile, AppendsPatchesAndClosesOnCommit) {
    for (const Road& road : OutputFileRoads()) {
        SCOPED_TRACE(road.name);
        TempDir dir;
        const auto path = dir.path() / "OUT.TXT";
        auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
        OutputFile file(path, road.options);
        EXPECT_EQ(file.target(), path);
        file.write(bytes("hello "));
        file.write_at(0, bytes("J"));
        file.write(bytes("world"));
        file.write_at(6, bytes("W"));
        file.write(bytes("!"));
        file.commit();
        EXPECT_EQ(ReadFileBytes(path), bytes("Jello World!"));
        EXPECT_EQ(ErrorOf([&] { file.write(bytes("?")); }),
                  path.string() + ": cannot write: the file is already closed");
        EXPECT_THROW(file.write_at(0, bytes("?")), Error);
        EXPECT_THROW(file.commit(), Error);
        EXPECT_EQ(ReadFileBytes(path), bytes("Jello World!"));
        EXPECT_EQ(FilesIn(dir.path()), (Names{"OUT.TXT"}));
    }
}

// Until the commit the file has no name, or only a hidden temporary one; a file that is never
// committed leaves nothing, and what had the name keeps it.
TEST(OutputFile, AFileThatIsNotCommittedLeavesNothingBehind) {
    for (const Road& road : OutputFileRoads()) {
        SCOPED_TRACE(road.name);
        TempDir dir;
        const Bytes old_bytes{7, 7, 7};
        WriteFileBytes(dir.path() / "OLD.BIN", old_bytes);
        const auto target = road.options.mode == OutputMode::Replace ? dir.path() / "OLD.BIN"
                                                                     : dir.path() / "NEW.BIN";
        {
            OutputFile file(target, road.options);
            file.write(Bytes(10000, 0x55));
            const Names during = FilesIn(dir.path());
            if (road.options.named_temporary) {
                ASSERT_EQ(during.size(), 2u);
                const std::string temp = during[0].string();
                EXPECT_TRUE(temp.starts_with(".tessaly-") && temp.ends_with(".tmp")) << temp;
                EXPECT_EQ(std::filesystem::file_size(dir.path() / temp), 10000u);
            } else {
                EXPECT_EQ(during, Names{"OLD.BIN"});
            }
        }
        EXPECT_EQ(FilesIn(dir.path()), Names{"OLD.BIN"});
        EXPECT_EQ(ReadFileBytes(dir.path() / "OLD.BIN"), old_bytes);
    }
}

// What has the name is unlinked, never written through: another link to an old file keeps
// its bytes, and so does the file a symbolic link points at.
TEST(OutputFile, ReplaceModeReplacesWhatHasTheName) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& dir)> make; // makes TARGET
        Names want_files;
    };
    const Bytes old_bytes{9, 9};
    const Case cases[] = {
        {"a file with a second link",
         [&](const std::filesystem::path& dir) {
             WriteFileBytes(dir / "TARGET", old_bytes);
             std::filesystem::create_hard_link(dir / "TARGET", dir / "OTHER");
         },
         {"OTHER", "TARGET"}},
        {"a symbolic link to a file",
         [&](const std::filesystem::path& dir) {
             WriteFileBytes(dir / "OTHER", old_bytes);
             std::filesystem::create_symlink(dir / "OTHER", dir / "TARGET");
         },
         {"OTHER", "TARGET"}},
        {"a symbolic link to nothing",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_symlink(dir / "NOWHERE", dir / "TARGET");
         },
         {"TARGET"}},
    };
    for (const Road& road : Roads(OutputMode::Replace)) {
        for (const Case& c : cases) {
            SCOPED_TRACE(road.name + ": " + c.what);
            TempDir dir;
            c.make(dir.path());
            Write(road, dir.path() / "TARGET", {1, 2, 3});
            EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "TARGET"));
            EXPECT_EQ(ReadFileBytes(dir.path() / "TARGET"), (Bytes{1, 2, 3}));
            if (std::filesystem::exists(dir.path() / "OTHER")) {
                EXPECT_EQ(ReadFileBytes(dir.path() / "OTHER"), old_bytes);
            }
            EXPECT_EQ(FilesIn(dir.path()), c.want_files);
        }
    }
}

// A taken name is refused when the file is created, and at the commit when it was taken
// meanwhile; whatever has it stays as it was, and no temporary file is left.
TEST(OutputFile, NeverReplaceModeRefusesATakenName) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& dir)> make; // makes TARGET
    };
    const Case cases[] = {
        {"a file",
         [](const std::filesystem::path& dir) {
             WriteFileBytes(dir / "TARGET", {4, 5});
         }},
        {"a symbolic link to nothing",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_symlink(dir / "NOWHERE", dir / "TARGET");
         }},
        {"a folder",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "TARGET");
         }},
    };
    for (const Road& road : Roads(OutputMode::NeverReplace)) {
        for (const Case& c : cases) {
            for (const bool meanwhile : {false, true}) {
                SCOPED_TRACE(road.name + ": " + c.what + (meanwhile ? ", taken meanwhile" : ""));
                TempDir dir;
                const auto target = dir.path() / "TARGET";
                const std::string want = target.string() + ": the file already exists; it is not "
                                                           "replaced";
                if (meanwhile) {
                    OutputFile file(target, road.options);
                    file.write(Bytes{1, 2, 3});
                    c.make(dir.path());
                    EXPECT_EQ(ErrorOf([&] { file.commit(); }), want);
                    // The commit that failed cleaned up at once.
                    EXPECT_EQ(FilesIn(dir.path()), Names{"TARGET"});
                } else {
                    c.make(dir.path());
                    // Refused before anything is written.
                    EXPECT_EQ(ErrorOf([&] { OutputFile file(target, road.options); }), want);
                }
                EXPECT_EQ(FilesIn(dir.path()), Names{"TARGET"});
                if (std::filesystem::is_symlink(target)) {
                    EXPECT_FALSE(std::filesystem::exists(dir.path() / "NOWHERE"));
                } else if (std::filesystem::is_regular_file(target)) {
                    EXPECT_EQ(ReadFileBytes(target), (Bytes{4, 5}));
                } else {
                    EXPECT_TRUE(std::filesystem::is_empty(target));
                }
            }
        }
    }
}

// In place where the name is free: the file is at its name from the start, and a way out
// without commit takes it away again. A taken name goes the usual way: what has it stays until
// the commit, and is kept when there is none; `commit_if_free` then leaves the file waiting.
TEST(OutputFile, InPlaceWhereTheNameIsFree) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& dir)> make; // makes TARGET, or not
        bool free;
    };
    const Case cases[] = {
        {"a free name", [](const std::filesystem::path&) {}, true},
        {"a file",
         [](const std::filesystem::path& dir) {
             WriteFileBytes(dir / "TARGET", {4, 5});
         },
         false},
        {"a symbolic link to nothing",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_symlink(dir / "NOWHERE", dir / "TARGET");
         },
         false},
    };
    enum class End { Commit, CommitIfFree, None };
    for (const bool named : {false, true}) {
        for (const Case& c : cases) {
            for (const End end : {End::Commit, End::CommitIfFree, End::None}) {
                SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") + c.what + ", end " +
                             std::to_string(static_cast<int>(end)));
                TempDir dir;
                c.make(dir.path());
                const auto target = dir.path() / "TARGET";
                const Names before = FilesIn(dir.path());
                const Bytes bytes(5000, 0x3C);
                {
                    OutputFile file(target, {.named_temporary = named, .in_place_if_free = true});
                    EXPECT_EQ(file.in_place(), c.free);
                    file.write(bytes);
                    if (c.free) {
                        // Written at the name itself, nothing beside it.
                        EXPECT_EQ(FilesIn(dir.path()), Names{"TARGET"});
                        EXPECT_EQ(ReadFileBytes(target), bytes);
                    } else if (!named) {
                        EXPECT_EQ(FilesIn(dir.path()), before);
                    } else {
                        EXPECT_EQ(FilesIn(dir.path()).size(), before.size() + 1);
                    }
                    if (end == End::Commit) {
                        file.commit();
                    } else if (end == End::CommitIfFree) {
                        EXPECT_EQ(file.commit_if_free(), c.free);
                    }
                    EXPECT_EQ(file.in_place(), c.free && end == End::None);
                }
                const bool written = end == End::Commit || (end == End::CommitIfFree && c.free);
                if (written) {
                    EXPECT_FALSE(std::filesystem::is_symlink(target));
                    EXPECT_EQ(ReadFileBytes(target), bytes);
                    EXPECT_EQ(FilesIn(dir.path()), Names{"TARGET"});
                } else {
                    // No commit, or one that left the file waiting until it went: as before.
                    EXPECT_EQ(FilesIn(dir.path()), before);
                    if (std::filesystem::is_regular_file(target)) {
                        EXPECT_EQ(ReadFileBytes(target), (Bytes{4, 5}));
                    }
                }
            }
        }
    }
}

// A failure to write in place removes the file it made; one where the name cannot be made is
// told as at any other name.
TEST(OutputFile, InPlaceFailuresLeaveNothing) {
    TempDir dir;
    const auto target = dir.path() / "TARGET";
    {
        OutputFile file(target, {.in_place_if_free = true});
        ASSERT_TRUE(file.in_place());
        file.write(Bytes{1, 2});
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        struct rlimit small = old;
        small.rlim_cur = 100;
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string message = ErrorOf([&] { file.write(Bytes(1000, 0)); });
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        EXPECT_TRUE(StartsWith(message, target.string() + ": cannot write: ")) << message;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    const auto nowhere = dir.path() / "NO" / "TARGET";
    EXPECT_EQ(ErrorOf([&] { OutputFile file(nowhere, {.in_place_if_free = true}); }),
              nowhere.string() + ": cannot create: No such file or directory");
}

// A regular file that had the name passes its permission bits on, whatever the umask says; a
// new name, and a link in the way, give the new file the usual 0666 less the umask.
TEST(OutputFile, ReplacingAFileKeepsItsPermissionBits) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& dir)> make; // makes TARGET, or not
        mode_t want;
    };
    const mode_t umask_now = ::umask(022);
    const auto file_with_mode = [](mode_t mode) {
        return [mode](const std::filesystem::path& dir) {
            WriteFileBytes(dir / "TARGET", {1});
            ASSERT_EQ(::chmod((dir / "TARGET").c_str(), mode), 0);
        };
    };
    const Case cases[] = {
        {"a read-only file", file_with_mode(0444), 0444},
        {"a private file", file_with_mode(0600), 0600},
        {"an executable file", file_with_mode(0755), 0755},
        {"a group-writable file", file_with_mode(0664), 0664},
        {"no file", [](const std::filesystem::path&) {}, 0644},
        {"a symbolic link to a read-only file",
         [](const std::filesystem::path& dir) {
             WriteFileBytes(dir / "OTHER", {1});
             ASSERT_EQ(::chmod((dir / "OTHER").c_str(), 0444), 0);
             std::filesystem::create_symlink(dir / "OTHER", dir / "TARGET");
         },
         0644},
    };
    for (const Road& road : Roads(OutputMode::Replace)) {
        for (const Case& c : cases) {
            SCOPED_TRACE(road.name + ": " + c.what);
            TempDir dir;
            c.make(dir.path());
            Write(road, dir.path() / "TARGET", {2, 3});
            EXPECT_EQ(ReadFileBytes(dir.path() / "TARGET"), (Bytes{2, 3}));
            struct stat st {};
            ASSERT_EQ(::lstat((dir.path() / "TARGET").c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, c.want) << std::oct << (st.st_mode & 07777);
        }
    }
    ::umask(umask_now);
}

void LimitFileSize() {
    // A file-size limit makes write() fail the way a full disk does, also for root.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Each failure must raise an error naming the path, keep what was there, and leave no
// temporary file behind.
TEST(OutputFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    struct Case {
        const char* what;
        std::filesystem::path path; // below the folder
        std::size_t size;
        std::function<void()> fault;
        const char* reason;
        bool replace_only; // a taken name is refused by the other mode
    };
    const Case cases[] = {
        {"the disk refuses the data", "KEEP.BIN", 64 * 1024, LimitFileSize,
         "cannot write: File too large", true},
        {"the disk refuses the data of a new file", "NEW.BIN", 64 * 1024, LimitFileSize,
         "cannot write: File too large", false},
        {"a folder stands at the path", "SUB", 10, [] {}, "cannot create: ", true},
        {"the folder is gone", "GONE/X.BIN", 10, [] {}, "cannot create: No such file or directory",
         false},
    };
    const Bytes old_bytes(100, 0x11);
    for (const Road& road : AllRoads()) {
        for (const Case& c : cases) {
            if (c.replace_only && road.options.mode != OutputMode::Replace)
                continue;
            SCOPED_TRACE(road.name + ": " + c.what);
            TempDir dir;
            WriteFileBytes(dir.path() / "KEEP.BIN", old_bytes);
            std::filesystem::create_directory(dir.path() / "SUB");
            WriteFileBytes(dir.path() / "SUB" / "inside", {1});
            const auto path = dir.path() / c.path;

            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            c.fault();
            const std::string message = ErrorOf([&] { Write(road, path, Bytes(c.size, 0x22)); });
            setrlimit(RLIMIT_FSIZE, &saved);
            EXPECT_TRUE(StartsWith(message, path.string() + ": " + c.reason)) << message;
            EXPECT_EQ(ReadFileBytes(dir.path() / "KEEP.BIN"), old_bytes);
            EXPECT_EQ(FilesIn(dir.path()), (Names{"KEEP.BIN", "SUB"}));
            EXPECT_EQ(FilesIn(dir.path() / "SUB"), Names{"inside"});
        }
    }
}

TEST(OutputFile, AFolderWithoutWritePermissionTakesNoFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";
    for (const Road& road : AllRoads()) {
        SCOPED_TRACE(road.name);
        TempDir dir;
        const auto folder = dir.path() / "LOCKED";
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        const auto path = folder / "OUT.BIN";
        const std::string message = ErrorOf([&] { Write(road, path, {1, 2, 3}); });
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(message, path.string() + ": cannot create: Permission denied");
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

} // namespace
} // namespace tessaly
