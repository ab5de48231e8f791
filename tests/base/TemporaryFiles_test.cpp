// The hidden temporary files of output files: their names, their removal when a signal ends
// the program (real processes, killed with real signals) and the removal of those that an
// ended process left behind.
#include "base/AtomicFileWriter.h"
#include "base/OutputFile.h"
#include "base/TemporaryFiles.h"
#include "support/TestData.h"

#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessaly {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TemporariesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names = FilesIn(folder);
    std::erase_if(names, [](const std::string& name) { return !TemporaryFileOwner(name); });
    return names;
}

// A test run from a shell without job control inherits SIGINT ignored; the program would rightly
// leave an ignored signal alone, so the children get the default action back.
void DefaultSignalActions() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            std::signal(signal_number, SIG_DFL);
    }
}

// A child process that runs `work` and never returns from it; `ready` is written to the pipe
// when it asks, and the parent waits for it.
class Child {
public:
    explicit Child(const std::function<void(int ready_fd)>& work) {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            try {
                work(fds[1]);
            } catch (...) {
            }
            ::_exit(99);
        }
        ::close(fds[1]);
        ready_fd_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(ready_fd_);
    }
    pid_t pid() const { return pid_; }
    // True once the child has said it is ready.
    bool WaitUntilReady() {
        char byte = 0;
        return ::read(ready_fd_, &byte, 1) == 1;
    }
    // The status it ended with.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int ready_fd_ = -1;
    bool reaped_ = false;
};

void SayReady(int fd) {
    const char byte = 1;
    (void)!::write(fd, &byte, 1);
}

TEST(TemporaryFiles, NamesCarryTheProcessId) {
    const std::string name = TemporaryFileName();
    EXPECT_TRUE(name.starts_with(".tessaly-" + std::to_string(::getpid()) + "-")) << name;
    EXPECT_EQ(name.size(), std::string(".tessaly-").size() + std::to_string(::getpid()).size() + 1 +
                               12 + std::string(".tmp").size());
    EXPECT_NE(TemporaryFileName(), name);
    EXPECT_EQ(TemporaryFileOwner(name), static_cast<long>(::getpid()));

    struct Case {
        const char* name;
        std::optional<long> owner;
    };
    const Case cases[] = {
        {".tessaly-1234-0123456789ab.tmp", 1234},
        {".tessaly-1-ffffffffffff.tmp", 1},
        {".tessaly-0123456789ab.tmp", std::nullopt}, // no process id
        {".tessaly--0123456789ab.tmp", std::nullopt},
        {".tessaly-0-0123456789ab.tmp", std::nullopt},
        {".tessaly-12a-0123456789ab.tmp", std::nullopt},
        {".tessaly-1234-0123456789AB.tmp", std::nullopt}, // upper-case digits are not ours
        {".tessaly-1234-0123456789a.tmp", std::nullopt},
        {".tessaly-1234-0123456789abc.tmp", std::nullopt},
        {".tessaly-1234-0123456789ab.tmp.bak", std::nullopt},
        {"tessaly-1234-0123456789ab.tmp", std::nullopt},
        {".tessaly-99999999999-0123456789ab.tmp", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemporaryFileOwner(c.name), c.owner) << c.name;
}

// The named road keeps a temporary file from its start to its commit: a signal in between
// removes it and still ends the program the signal's way.
TEST(TemporaryFiles, TheEndingSignalsRemoveTheNamedTemporaryFiles) {
    DefaultSignalActions();
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        TempDir dir;
        WriteFileBytes(dir.path() / "KEEP.BIN", {1, 2});
        Child child([&](int ready) {
            OutputFile replacing(dir.path() / "KEEP.BIN", {.named_temporary = true});
            replacing.write(Bytes(5000, 7));
            OutputFile fresh(dir.path() / "NEW.BIN",
                             {.mode = OutputMode::NeverReplace, .named_temporary = true});
            fresh.write(Bytes(10, 8));
            SayReady(ready);
            for (;;)
                ::pause();
        });
        ASSERT_TRUE(child.WaitUntilReady());
        const std::vector<std::string> during = TemporariesIn(dir.path());
        ASSERT_EQ(during.size(), 2u);
        for (const std::string& name : during)
            EXPECT_EQ(TemporaryFileOwner(name), static_cast<long>(child.pid())) << name;

        ASSERT_EQ(::kill(child.pid(), signal_number), 0);
        const int status = child.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"KEEP.BIN"});
        EXPECT_EQ(ReadFileBytes(dir.path() / "KEEP.BIN"), (Bytes{1, 2}));
    }
}

// Replacing a file takes a named temporary file on every file system, for the moment between
// linking the data in and renaming it over the old file. A child replaces one file over and over;
// it is stopped until it is caught in that moment, then ended by the signal.
TEST(TemporaryFiles, TheEndingSignalsRemoveTheTemporaryFileOfAReplacement) {
    DefaultSignalActions();
    TempDir dir;
    const auto target = dir.path() / "TARGET";
    WriteFileBytes(target, Bytes(3, 0));
    Child child([&](int ready) {
        SayReady(ready);
        for (std::uint8_t round = 1;; ++round)
            WriteFileAtomically(target, Bytes(3, round == 0 ? 1 : round));
    });
    ASSERT_TRUE(child.WaitUntilReady());
    bool caught = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!caught && std::chrono::steady_clock::now() < give_up) {
        ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid(), &status, WUNTRACED), child.pid());
        ASSERT_TRUE(WIFSTOPPED(status));
        caught = !TemporariesIn(dir.path()).empty();
        if (caught) {
            ASSERT_EQ(::kill(child.pid(), SIGTERM), 0); // delivered when it goes on
        }
        ASSERT_EQ(::kill(child.pid(), SIGCONT), 0);
        if (!caught)
            std::this_thread::sleep_for(std::chrono::microseconds(100 + std::rand() % 400));
    }
    ASSERT_TRUE(caught) << "the child was never caught with its temporary file";
    const int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"TARGET"});
    // The old file or a new one, whole.
    const Bytes now = ReadFileBytes(target);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_TRUE(now[0] == now[1] && now[1] == now[2]);
}

// What a process that could not clean up left behind (SIGKILL here) is removed by the next
// process that writes in that folder; names of running processes and other names stay.
TEST(TemporaryFiles, ThoseOfEndedProcessesAreRemovedByTheNextOutputInTheFolder) {
    TempDir dir;
    Child killed([&](int ready) {
        OutputFile file(dir.path() / "LOST.BIN", {.named_temporary = true});
        file.write(Bytes(100, 1));
        SayReady(ready);
        for (;;)
            ::pause();
    });
    ASSERT_TRUE(killed.WaitUntilReady());
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    killed.Wait();
    const std::vector<std::string> left = TemporariesIn(dir.path());
    ASSERT_EQ(left.size(), 1u);

    // A process that has ended normally, whose id is free now.
    Child ended([](int) { ::_exit(0); });
    ended.Wait();
    const std::string dead = std::to_string(ended.pid());
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> kept = {
        ".tessaly-0123456789ab.tmp",                // no process id: an older name
        ".tessaly-1-0123456789ab.tmp",              // process 1 runs
        ".tessaly-" + self + "-0123456789ab.tmp",   // this process runs
        ".tessaly-" + dead + "-0123456789AB.tmp",   // not our pattern
        ".tessaly-" + dead + "-0123456789ab.tmp.x", // not our pattern
        "notes-" + dead + ".tmp",
    };
    for (const std::string& name : kept)
        WriteFileBytes(dir.path() / name, {9});
    WriteFileBytes(dir.path() / (".tessaly-" + dead + "-00000000abcd.tmp"), {9});
    // A folder of that name is never removed.
    std::filesystem::create_directory(dir.path() / (".tessaly-" + dead + "-0000000abcde.tmp"));

    WriteFileAtomically(dir.path() / "OUT.BIN", Bytes{5});

    std::vector<std::string> want = kept;
    want.push_back(".tessaly-" + dead + "-0000000abcde.tmp");
    want.push_back("OUT.BIN");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FilesIn(dir.path()), want);
}

// A pool of workers holds a few outputs per worker at once: far more named temporary files than
// any one writer. Threads of a child make hundreds side by side, commit some (whose slots are
// used again by the files made after) and are ended by the signal; every temporary file goes,
// every committed file stays.
TEST(TemporaryFiles, TheEndingSignalsRemoveEveryTemporaryFileOfManyWriters) {
    DefaultSignalActions();
    constexpr int kThreads = 8, kOpen = 40, kCommitted = 10;
    TempDir dir;
    Child child([&](int ready) {
        std::vector<std::vector<std::unique_ptr<OutputFile>>> files(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const auto name = [t](int i) { return fmt::format("T{}-{}.BIN", t, i); };
                for (int i = 0; i < kOpen; ++i) {
                    files[t].push_back(std::make_unique<OutputFile>(
                        dir.path() / name(i), OutputOptions{.named_temporary = true}));
                    files[t].back()->write(Bytes(64, static_cast<std::uint8_t>(i)));
                }
                for (int i = 0; i < kCommitted; ++i)
                    files[t][static_cast<std::size_t>(i)]->commit();
                for (int i = kOpen; i < kOpen + kCommitted; ++i)
                    files[t].push_back(std::make_unique<OutputFile>(
                        dir.path() / name(i), OutputOptions{.named_temporary = true}));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        SayReady(ready);
        for (;;)
            ::pause();
    });
    ASSERT_TRUE(child.WaitUntilReady());
    ASSERT_EQ(TemporariesIn(dir.path()).size(), static_cast<std::size_t>(kThreads * kOpen));

    ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
    const int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    std::vector<std::string> want;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kCommitted; ++i)
            want.push_back(fmt::format("T{}-{}.BIN", t, i));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(FilesIn(dir.path()), want);
}

// A program's own handler for a signal, or an ignored signal, is left as it is.
TEST(TemporaryFiles, OnlySignalsWithTheDefaultActionAreTakenOver) {
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    if (now.sa_handler != SIG_DFL)
        GTEST_SKIP() << "an earlier test of this process took the signals over already";
    TempDir dir;
    Child child([&](int) {
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGTERM, [](int) { ::_exit(42); });
        OutputFile file(dir.path() / "X", {.named_temporary = true});
        struct sigaction action {};
        ::sigaction(SIGINT, nullptr, &action);
        const bool int_ignored = action.sa_handler == SIG_IGN;
        ::sigaction(SIGHUP, nullptr, &action);
        const bool hup_taken = action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
        if (!int_ignored || !hup_taken)
            ::_exit(2);
        ::kill(::getpid(), SIGTERM); // the program's own handler ends it
        ::_exit(3);
    });
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
}

} // namespace
} // namespace tessaly
