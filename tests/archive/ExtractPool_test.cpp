// The extraction pool: the same files, questions and results as the one-by-one run whatever the
// number of workers; cancelling; plug-ins called one at a time.
#include "archive/ArchiveReader.h"
#include "archive/ExtractPool.h"
#include "base/Error.h"
#include "base/TemporaryFiles.h"
#include "support/ArchiveBuilder.h"
#include "support/FixtureManifest.h"
#include "support/PmsBuilder.h"
#include "support/TestData.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::vector<std::uint8_t> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

// One line per result and per question, in the order they came.
using Transcript = std::vector<std::string>;

// Makes one result comparable as text. Only the file name of the path goes in, because the runs
// being compared write to different folders. With an error the result is ignored and the
// exception's message is used, which can be read only by throwing it again.
std::string Line(std::int32_t entry, const ExtractResult& result, std::exception_ptr error) {
    std::string line = "entry " + std::to_string(entry) + ": ";
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return line + "error " + e.what();
        }
    }
    line += "outcome " + std::to_string(static_cast<int>(result.outcome)) + " damage " +
            std::to_string(static_cast<int>(result.damage)) + " earlier " +
            std::to_string(result.earlier_entry) + " " + result.path.filename().string();
    if (result.record)
        line += " sha256 " + result.record->sha256 + " file " + result.record->file_sha256 +
                (result.record->picture ? " picture" : "");
    return line;
}

// Every file of the folder with its bytes; temporary files would show too.
std::map<std::string, std::vector<std::uint8_t>> Contents(const std::filesystem::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        files[item.path().filename().string()] = ReadFileBytes(item.path());
    return files;
}

// The answer for a file that is there already: Yes for names that start with "Y".
OverwriteAnswer AnswerFor(const std::filesystem::path& path) {
    // The answer depends on the name alone, so the reference run and the pool get the same one
    // however the work is timed: YES.BMP gives Yes and NBAD.BMP gives No. The path must end in a
    // file name, as front() needs at least one character.
    return path.filename().string().front() == 'Y' ? OverwriteAnswer::Yes : OverwriteAnswer::No;
}

// Builds GAME.ALD with 13 entries that each show one outcome, followed by 40 plain pictures. Tests
// refer to entries by their number, counted from 1, so a new special entry put before the plain
// ones shifts numbers that are written out further down.
class ExtractPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::uint8_t> pms = test::ManifestEntryBytes("archives/FIXA.ALD", 1);
        const std::vector<std::uint8_t> sco = test::ManifestEntryBytes("archives/FIXSA.ALD", 1);
        std::vector<test::AldEntry> entries = {
            {"A.PMS", pms},                                      // 1
            {"A.BMP", Text("the same name as entry 1's")},       // 2: written earlier
            {"YES.PMS", test::MakePms8Picture()},                // 3: replaces YES.BMP
            {"NO.PMS", pms},                                     // 4: keeps NO.BMP
            {"YRAW.BIN", Text("replaces")},                      // 5
            {"NRAW.BIN", Text("kept")},                          // 6
            {"..\\OUT.PMS", pms},                                // 7: refused
            {"BAD.PMS", Text("no picture")},                     // 8: not decodable
            {"NBAD.PMS", Text("no picture either")},             // 9: asked, kept, never decoded
            {"CUT.PMS", test::MakePms8Picture(std::size_t{40})}, // 10: damaged
            {"S.SCO", sco},                                      // 11
            {"YS.SCO", sco},                                     // 12: replaces YS.TXT
            {"GAME.ALD", Text("the archive's own name")},        // 13: never replaced
        };
        // These become entries 14 to 53, so MANYk is entry 14 + k. They give the workers plenty to
        // prepare ahead while an early entry is being finished.
        for (int k = 0; k < 40; ++k)
            entries.push_back({"MANY" + std::to_string(k) + ".PMS", test::MakePms8Picture()});
        archive_path_ = dir_.path() / "GAME.ALD";
        WriteFileBytes(archive_path_, test::BuildAld(entries));
        count_ = static_cast<std::int32_t>(entries.size());
    }

    // A fresh output folder holding the files that the questions are about.
    std::filesystem::path Folder(const std::string& name) {
        // The old files bear the names of the converted output, such as YES.BMP for YES.PMS. Three
        // start with Y and are replaced, three with N and are kept; their "old" text tells which
        // happened. Each call in a test needs its own folder name.
        const std::filesystem::path folder = dir_.path() / name;
        std::filesystem::create_directory(folder);
        for (const char* file : {"YES.BMP", "NO.BMP", "YRAW.BIN", "NRAW.BIN", "NBAD.BMP", "YS.TXT"})
            WriteFileBytes(folder / file, Text(std::string("old ") + file));
        return folder;
    }

    std::vector<std::int32_t> AllEntries() const {
        std::vector<std::int32_t> all;
        for (std::int32_t k = 1; k <= count_; ++k)
            all.push_back(k);
        return all;
    }

    TempDir dir_;
    std::filesystem::path archive_path_;
    std::int32_t count_ = 0;
    const ExtractOptions options_{.pms_to_bmp = true, .sco_to_txt = true};
};

TEST_F(ExtractPoolTest, DoesWhatTheOneByOneRunDoesWhateverTheWorkers) {
    // The reference: ExtractEntry for each entry in turn.
    Transcript want;
    const std::filesystem::path one_by_one = Folder("one-by-one");
    {
        TUnAld archive(archive_path_);
        // The archive's question passes only the path. The handler captures this loop counter by
        // reference to learn which entry is asking, so the loop has to use this variable and not
        // one of its own.
        std::int32_t current = 0;
        archive.OnConfirmOverwrite = [&](const std::filesystem::path& path) {
            want.push_back("ask " + std::to_string(current) + " " + path.filename().string());
            return AnswerFor(path);
        };
        // One ExtractRun serves the whole loop, just as one serves a whole pool below, so both
        // sides carry the same state from entry to entry.
        ExtractRun run;
        for (current = 1; current <= count_; ++current) {
            try {
                want.push_back(Line(
                    current, archive.ExtractEntry(current, one_by_one, options_, run), nullptr));
            } catch (...) {
                // A failed entry becomes a line of the transcript and the loop goes on, which is
                // what the pool must do as well.
                want.push_back(Line(current, {}, std::current_exception()));
            }
        }
    }
    const auto want_files = Contents(one_by_one);
    // Entry 9 is never decoded: its name is taken and the answer is No.
    ASSERT_EQ(want_files.at("NBAD.BMP"), Text("old NBAD.BMP"));
    // A BMP file starts with the letters BM and the old text with an o, so a B shows that the
    // picture was replaced. These checks come first because a pool that matched a wrong reference
    // would still pass.
    ASSERT_EQ(want_files.at("YES.BMP").front(), 'B');
    ASSERT_EQ(want_files.at("NO.BMP"), Text("old NO.BMP"));

    // With 0 workers the pool itself goes one by one; the higher numbers let entries be prepared
    // out of order.
    for (const int workers : {0, 1, 2, 8}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const std::filesystem::path folder = Folder("pool" + std::to_string(workers));
        const TUnAld archive(archive_path_);
        ExtractRun run;
        ExtractPool pool(archive, AllEntries(), folder, options_, run, workers);
        Transcript got;
        const std::thread::id caller = std::this_thread::get_id();
        // Stays false once a callback has come on another thread. The callbacks append to the
        // transcript without a lock, which is sound only if they run on the thread that called
        // Run().
        bool on_caller = true;
        pool.OnConfirmOverwrite = [&](std::int32_t entry, const std::filesystem::path& path) {
            on_caller = on_caller && std::this_thread::get_id() == caller;
            got.push_back("ask " + std::to_string(entry) + " " + path.filename().string());
            return AnswerFor(path);
        };
        pool.OnResult = [&](std::int32_t entry, const ExtractResult& result,
                            std::exception_ptr error) {
            on_caller = on_caller && std::this_thread::get_id() == caller;
            got.push_back(Line(entry, result, error));
        };
        pool.Run();
        // Compares order as well as content: each question must stand just before its own entry's
        // result, even if a worker had a later entry ready sooner.
        EXPECT_EQ(got, want);
        EXPECT_TRUE(on_caller);
        EXPECT_EQ(pool.Finished(), pool.Size());
        EXPECT_EQ(Contents(folder), want_files);
    }
}

TEST_F(ExtractPoolTest, EntriesOfSeveralArchivesGoEachToItsFolderAsTheOneByOneRunWouldPut) {
    // A second volume, whose names meet the first one's in neither folder.
    const std::filesystem::path other_path = dir_.path() / "OTHER.ALD";
    // A.PMS and YRAW.BIN are in both archives on purpose. As each archive has its own folder and
    // ExtractRun, a name written for one must not count as taken for the other.
    std::vector<test::AldEntry> other_entries = {
        {"A.PMS", test::MakePms8Picture()},
        {"YRAW.BIN", Text("the other volume's")},
        {"NOTE.BIN", Text("a note")},
    };
    for (int k = 0; k < 20; ++k)
        other_entries.push_back(
            {"O" + std::to_string(k) + ".SCO", test::ManifestEntryBytes("archives/FIXSA.ALD", 1)});
    WriteFileBytes(other_path, test::BuildAld(other_entries));
    const auto other_count = static_cast<std::int32_t>(other_entries.size());
    // The two archives' entries taken in turn, as a set's link order may.
    std::vector<std::pair<int, std::int32_t>> order;
    // Gives 1/1, 0/1, 1/2, 0/2 and so on, written as archive/entry. The second archive ends after
    // 23 entries and the first goes on alone to 53, which makes 76 jobs.
    for (std::int32_t k = 1; k <= std::max(count_, other_count); ++k) {
        if (k <= other_count)
            order.emplace_back(1, k);
        if (k <= count_)
            order.emplace_back(0, k);
    }
    ExtractOptions options = options_;
    // The digests checked below are in the result's record, so it is asked for here, in the
    // reference run and the pool alike.
    options.record = true;

    Transcript want;
    const std::filesystem::path want_folders[] = {Folder("one-by-one-game"),
                                                  Folder("one-by-one-other")};
    {
        TUnAld archives[] = {TUnAld(archive_path_), TUnAld(other_path)};
        ExtractRun runs[2];
        for (const auto& [a, k] : order) {
            // Set again for every entry, because the handler captures this round's k and would
            // otherwise name the wrong entry in its question.
            archives[a].OnConfirmOverwrite = [&](const std::filesystem::path& path) {
                want.push_back("ask " + std::to_string(k) + " " + path.filename().string());
                return AnswerFor(path);
            };
            try {
                want.push_back(Line(
                    k, archives[a].ExtractEntry(k, want_folders[a], options, runs[a]), nullptr));
            } catch (...) {
                want.push_back(Line(k, {}, std::current_exception()));
            }
        }
    }
    const auto want_game = Contents(want_folders[0]);
    const auto want_other = Contents(want_folders[1]);
    ASSERT_EQ(want_other.at("YRAW.BIN"), Text("the other volume's"));

    for (const int workers : {0, 2, 8}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        const std::filesystem::path folders[] = {Folder("game" + std::to_string(workers)),
                                                 Folder("other" + std::to_string(workers))};
        const TUnAld archives[] = {TUnAld(archive_path_), TUnAld(other_path)};
        ExtractRun runs[2];
        // A job holds plain pointers to the archive, folder and run. Those arrays are declared
        // before the pool and so outlive it; the run for an archive is shared by all its jobs.
        std::vector<ExtractPool::Job> jobs;
        for (const auto& [a, k] : order)
            jobs.push_back({&archives[a], k, &folders[a], &runs[a]});
        ExtractPool pool(jobs, options, workers);
        Transcript got;
        pool.OnConfirmOverwrite = [&](std::int32_t entry, const std::filesystem::path& path) {
            got.push_back("ask " + std::to_string(entry) + " " + path.filename().string());
            return AnswerFor(path);
        };
        std::size_t next = 0;
        pool.OnResult = [&](std::int32_t entry, const ExtractResult& result,
                            std::exception_ptr error) {
            // The entry number does not tell the archive, as 1 to 23 occur in both. The position
            // does, since results must come in the order of the jobs; a result out of turn would
            // be checked against the wrong archive.
            const auto& [a, k] = order[next++];
            EXPECT_EQ(entry, k);
            got.push_back(Line(entry, result, error));
            // The record's digests are those of the entry's bytes and of the file written.
            if (result.outcome == ExtractOutcome::Written) {
                // A failed ASSERT in here leaves only this callback, not the test, but it does
                // keep the lines below from reading an empty record.
                ASSERT_TRUE(result.record);
                // Entry numbers count from 1 and Entries() from 0, hence k - 1.
                EXPECT_EQ(result.record->sha256,
                          test::Sha256Hex(archives[a].ReadEntry(archives[a].Entries()[k - 1])));
                EXPECT_EQ(result.record->file_sha256, test::Sha256Hex(ReadFileBytes(result.path)));
                EXPECT_EQ(result.record->picture.has_value(),
                          archives[a].Entries()[k - 1].ext == ".PMS");
            }
        };
        pool.Run();
        EXPECT_EQ(got, want);
        EXPECT_EQ(pool.Finished(), order.size());
        EXPECT_EQ(Contents(folders[0]), want_game);
        EXPECT_EQ(Contents(folders[1]), want_other);
    }
}

// The archive's own folder as output: the archive's name is kept without a question.
TEST_F(ExtractPoolTest, NeverReplacesTheArchive) {
    const std::vector<std::uint8_t> before = ReadFileBytes(archive_path_);
    const TUnAld archive(archive_path_);
    ExtractRun run;
    // Entry 13 is named GAME.ALD and the output folder is the one that holds the archive, so its
    // output path is the archive itself.
    ExtractPool pool(archive, {13}, dir_.path(), options_, run, 4);
    int asked = 0;
    pool.OnConfirmOverwrite = [&](std::int32_t, const std::filesystem::path&) {
        ++asked;
        // Answers Yes so that a question, if one came, would not protect the archive. It has to be
        // kept without asking.
        return OverwriteAnswer::Yes;
    };
    std::vector<ExtractOutcome> outcomes;
    pool.OnResult = [&](std::int32_t, const ExtractResult& result, std::exception_ptr) {
        outcomes.push_back(result.outcome);
    };
    pool.Run();
    EXPECT_EQ(outcomes, std::vector<ExtractOutcome>{ExtractOutcome::IsTheArchive});
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ReadFileBytes(archive_path_), before);
}

// After a cancel no entry starts; those started are finished and reported, in order, and
// nothing is left of the others.
TEST_F(ExtractPoolTest, ACancelStopsBetweenEntries) {
    for (const int workers : {0, 3}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        // Starts empty, without the old files of Folder(), so no entry meets a file from before
        // the run and no question handler is needed.
        const std::filesystem::path folder = dir_.path() / ("cancel" + std::to_string(workers));
        std::filesystem::create_directory(folder);
        const TUnAld archive(archive_path_);
        ExtractRun run;
        ExtractPool pool(archive, AllEntries(), folder, options_, run, workers);
        std::vector<std::int32_t> reported;
        pool.OnResult = [&](std::int32_t entry, const ExtractResult&, std::exception_ptr) {
            reported.push_back(entry);
            // Cancels from within a result callback, while the pool is running. With workers,
            // entries after the third may have started by then, and these are still finished and
            // reported.
            if (entry == 3)
                pool.Cancel();
        };
        pool.Run();
        ASSERT_GE(reported.size(), 3u);
        // Holds only if the workers have not started all 53 entries by the time the third is
        // reported, so it also depends on how far ahead of the reports they may run.
        EXPECT_LT(reported.size(), static_cast<std::size_t>(count_));
        // The reported entries must be 1, 2, 3 and onward without a gap, even if the workers
        // finished them in another order.
        for (std::size_t i = 0; i < reported.size(); ++i)
            EXPECT_EQ(reported[i], static_cast<std::int32_t>(i + 1));
        EXPECT_TRUE(pool.Cancelled());
        // Each entry reported wrote at most its one file; no temporary file is left.
        for (const auto& item : std::filesystem::directory_iterator(folder)) {
            const std::string name = item.path().filename().string();
            EXPECT_FALSE(TemporaryFileOwner(name)) << name;
            if (name.rfind("MANY", 0) == 0) {
                const int k = std::stoi(name.substr(4));
                // MANYk comes from entry 14 + k, so its file may exist only if that entry was
                // reported. If the last one reported is 17, MANY3.BMP is allowed and MANY4.BMP is
                // not. stoi stops at the dot of the file name.
                EXPECT_LE(14 + k, static_cast<int>(reported.back())) << name;
            }
        }
        // Without workers nothing has started ahead, so the run ends exactly with the entry that
        // cancelled it.
        if (workers == 0) {
            EXPECT_EQ(reported.size(), 3u);
        }
    }
}

// A stop ends the run right after the entry being finished, from its result or from its
// question: nothing after it is reported, asked or left on disk, whatever the workers had
// prepared ahead.
TEST_F(ExtractPoolTest, AStopEndsTheRunAfterTheCurrentEntry) {
    struct Case {
        const char* what;
        int workers;
        // Tells where Stop() is called: while entry 4 asks about NO.BMP, or afterwards from the
        // result of entry 4. Both must end the run at the same place.
        bool from_question;
    };
    const Case cases[] = {
        {"one by one, from a result", 0, false},
        {"three workers, from a result", 3, false},
        {"three workers, from a question", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = dir_.path() / "stop";
        // All cases use the same folder name, so files of the case before would otherwise count as
        // output of this one.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        const TUnAld archive(archive_path_);
        // The fourth entry's output is there: its question comes while later entries are
        // prepared.
        WriteFileBytes(folder / "NO.BMP", {1});
        ExtractRun run;
        ExtractPool pool(archive, AllEntries(), folder, options_, run, c.workers);
        std::vector<std::int32_t> reported;
        int asked = 0;
        pool.OnConfirmOverwrite = [&](std::int32_t, const std::filesystem::path&) {
            ++asked;
            if (c.from_question) {
                // Let the workers run ahead meanwhile.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // Stops before the answer is given. Entry 4 is already being finished, so its Yes
                // still takes effect and its result is still reported.
                pool.Stop();
            }
            return OverwriteAnswer::Yes;
        };
        pool.OnResult = [&](std::int32_t entry, const ExtractResult&, std::exception_ptr) {
            reported.push_back(entry);
            if (entry == 4 && !c.from_question)
                pool.Stop();
        };
        pool.Run();
        // Exact even with workers, unlike after Cancel(): entries that were prepared ahead are
        // dropped, not finished.
        EXPECT_EQ(reported, (std::vector<std::int32_t>{1, 2, 3, 4}));
        // Only NO.BMP was there before the run. Entry 2 has the same output name as entry 1, but
        // that is settled without a question.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(pool.Cancelled());
        // The files of entries 1 to 4, whole, as the one-by-one run writes them; nothing else.
        const std::filesystem::path want = dir_.path() / "stop-want";
        std::filesystem::remove_all(want);
        std::filesystem::create_directory(want);
        // Writes the same four entries into an empty folder, so nothing is asked. NO.BMP must
        // match as well, because the pool was told to replace the old one.
        TUnAld one(archive_path_);
        ExtractRun one_run;
        for (std::int32_t k = 1; k <= 4; ++k)
            one.ExtractEntry(k, want, options_, one_run);
        EXPECT_EQ(Contents(folder), Contents(want));
    }
}

// Plug-ins are called one at a time however many workers decode; the program's own decoders
// are not held back by them.
TEST_F(ExtractPoolTest, CallsPlugInsOneAtATime) {
    std::vector<test::AldEntry> entries;
    const std::vector<std::uint8_t> pms16 = test::ManifestEntryBytes("archives/FIXA.ALD", 3);
    for (int k = 0; k < 24; ++k)
        entries.push_back({"P" + std::to_string(k) + ".PMS", pms16});
    const std::filesystem::path path = dir_.path() / "SIXTEEN.ALD";
    WriteFileBytes(path, test::BuildAld(entries));
    const std::filesystem::path plugin = dir_.path() / "plugin.spi";
    WriteFileBytes(plugin, Text("stands in for a plug-in file"));

    TUnAld archive(path);
    // Atomic because the plug-in decoder may be called on worker threads, while OnResult runs on
    // the calling thread and can count in a plain int.
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> calls{0};
    // Takes the place of the plug-in file, whose content is only text. It ignores its input,
    // counts how many calls are under way, and returns a small finished bitmap so that the entry
    // can be written.
    archive.PluginDecoder = [&](const std::filesystem::path&, std::span<const std::uint8_t>,
                                Bitmap& bitmap) {
        const int now = ++inside;
        most = std::max(most.load(), now);
        // Long enough for another worker to arrive, were it let in.
        for (int i = 0; i < 200; ++i)
            std::this_thread::yield();
        bitmap.reset(2, 2, 24);
        ++calls;
        --inside;
        return DecodeStatus::Complete;
    };
    ExtractOptions options{.pms_to_bmp = true};
    options.pms_plugin = plugin;
    const std::filesystem::path folder = dir_.path() / "plugged";
    std::filesystem::create_directory(folder);
    ExtractRun run;
    std::vector<std::int32_t> all;
    for (std::int32_t k = 1; k <= archive.Count(); ++k)
        all.push_back(k);
    // Eight workers share 24 entries that all need the plug-in, so they would soon overlap if
    // calls were not held to one at a time.
    ExtractPool pool(archive, all, folder, options, run, 8);
    int written = 0;
    pool.OnResult = [&](std::int32_t, const ExtractResult& result, std::exception_ptr error) {
        // Adds 1 only for an entry that was written without an error, as the bool converts to 0 or
        // 1.
        written += !error && result.outcome == ExtractOutcome::Written;
    };
    pool.Run();
    // All 24 entries must have gone through the plug-in. Without this check the limit of one call
    // at a time could hold merely because the plug-in was hardly used.
    EXPECT_EQ(calls.load(), 24);
    EXPECT_EQ(written, 24);
    EXPECT_EQ(most.load(), 1);
}

} // namespace
} // namespace tessaly
