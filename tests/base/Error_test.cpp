/*
 * Checks the error type that the reading, writing and encoding code throws, first by itself and
 * then as real failures raise it. The first three tests build errors by hand and follow the
 * message, kind, errno and numbers through the calls that derive one error from another. The last
 * test prepares damaged files and unsuitable pictures in a temporary folder, runs one failing
 * action per case and compares the kind and errno of what it catches.
 */
#include "animation/GifWriter.h"
#include "archive/ArchiveReader.h"
#include "base/Error.h"
#include "base/OutputFile.h"
#include "base/ReadOnlyFile.h"
#include "picture/PictureFile.h"
#include "picture/dib/BmpReader.h"
#include "picture/vsp/VspEncoder.h"
#include "support/ArchiveBuilder.h"
#include "support/TestData.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tessaly {
namespace {

// The constructor takes the reason first, then file and entry, but the message puts file, entry
// and reason in that order with a colon between. A part that is empty leaves no stray colon.
TEST(Error, MessageJoinsFileEntryAndReasonThatAreThere) {
    struct Case {
        Error error;
        const char* message;
    };
    const Case cases[] = {
        {Error("not a BMP file"), "not a BMP file"},
        {Error("cannot open: it is a folder", "/data/A.ALD"),
         "/data/A.ALD: cannot open: it is a folder"},
        {Error("the data size -1 is negative", "GA.ALD", "entry 3 (A.PMS)"),
         "GA.ALD: entry 3 (A.PMS): the data size -1 is negative"},
        {Error("no such entry", {}, "entry 9"), "entry 9: no such entry"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.error.what(), c.message);
}

// The call returns a new error and leaves the one it is called on as it was, so the result has to
// be used.
TEST(Error, WithFileAddsTheFileOnlyWhereNoneIsNamed) {
    const Error bare("damaged PNG file: CRC error");
    const Error named = bare.WithFile("pic.png");
    EXPECT_STREQ(named.what(), "pic.png: damaged PNG file: CRC error");
    EXPECT_EQ(named.File(), "pic.png");
    EXPECT_EQ(named.Reason(), "damaged PNG file: CRC error");

    // An error that already names a file keeps it when an outer caller adds its own, so the
    // message still points at the file where the failure arose.
    const Error kept = Error("cannot read", "inner.bin", "entry 2").WithFile("outer.png");
    EXPECT_STREQ(kept.what(), "inner.bin: entry 2: cannot read");
    EXPECT_EQ(kept.Entry(), "entry 2");
}

// Kind, errno and both numbers are set once and must survive each later change of file, entry or
// reason, since callers tell errors apart by them and not by the text.
TEST(Error, KindAndFieldsStayThroughEveryChange) {
    const Error error = Error(ErrorKind::CannotWrite, "cannot create: No space left on device")
                            .WithSystemError(ENOSPC)
                            .WithNumbers(7, 9);
    EXPECT_EQ(error.Kind(), ErrorKind::CannotWrite);
    EXPECT_STREQ(error.what(), "cannot create: No space left on device");
    const Error named = error.WithFile("out/A.BMP");
    // Restating replaces the reason, file and entry together; what is left from the first error is
    // the kind, the errno and the numbers.
    const Error restated = error.Restated("another reason", "B.ALD", "entry 2 (B.PMS)");
    for (const Error* e : {&error, &named, &restated}) {
        EXPECT_EQ(e->Kind(), ErrorKind::CannotWrite);
        EXPECT_EQ(e->SystemError(), ENOSPC);
        EXPECT_EQ(e->FirstNumber(), 7);
        EXPECT_EQ(e->SecondNumber(), 9);
    }
    EXPECT_STREQ(named.what(), "out/A.BMP: cannot create: No space left on device");
    EXPECT_STREQ(restated.what(), "B.ALD: entry 2 (B.PMS): another reason");
    // Without a kind an error is of the generic one, with no errno and no numbers.
    const Error plain("no such entry", "A.ALD");
    EXPECT_EQ(plain.Kind(), ErrorKind::Other);
    EXPECT_EQ(plain.SystemError(), 0);
    EXPECT_EQ(plain.FirstNumber(), 0);
}

// What the core raises for real failures: the kind a window tells them apart by, and the
// system's errno where the system gave the reason.
TEST(Error, CoreFailuresCarryTheirKind) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tessaly-error-kinds-" + std::to_string(getpid()));
    // Clears what an earlier run with the same id may have left, such as after a crash.
    std::filesystem::remove_all(folder);
    // Makes the test folder and, inside it, a directory with an archive's extension for the case
    // that opens a folder as a file.
    std::filesystem::create_directories(folder / "folder.ald");
    { std::ofstream(folder / "taken.bin") << "x"; }
    std::vector<std::uint8_t> cut =
        test::BuildAld({{"ONE.SCO", {1, 2, 3}}, {"TWO.SCO", {4, 5, 6}}});
    // Leaves the first entry whole and keeps just 8 bytes of the second, so the file ends inside
    // that entry's header.
    cut.resize(test::AldEntryOffset(cut, 2) + 8);
    {
        std::ofstream out(folder / "CUT.ALD", std::ios::binary);
        out.write(reinterpret_cast<const char*>(cut.data()),
                  static_cast<std::streamsize>(cut.size()));
    }
    Bitmap many;
    many.width = 24;
    many.height = 1;
    many.bits = 24;
    many.pixels.resize(many.stride());
    // 24 colours on the VSP's levels (multiples of 17), 8 more than it holds.
    for (int x = 0; x < 24; ++x) {
        // The first channel runs through 0, 17, ... 255 for x 0 to 15 and starts over at x 16,
        // where the second channel changes from 0 to 17. That makes all 24 pixels differ.
        many.pixels[static_cast<std::size_t>(3 * x)] = static_cast<std::uint8_t>(17 * (x % 16));
        many.pixels[static_cast<std::size_t>(3 * x + 1)] = static_cast<std::uint8_t>(17 * (x / 16));
    }
    FrameSequence gif_frames;
    Bitmap colourful;
    colourful.width = 20;
    colourful.height = 20;
    colourful.bits = 24;
    colourful.pixels.resize(colourful.stride() * 20);
    for (int i = 0; i < 400; ++i) {
        // Pixel i sits at column i % 20, row i / 20, and stores i in two channels: 255 is (255, 0)
        // and 256 is (0, 1). The 400 pixels thus have 400 colours, more than the 256 a GIF colour
        // table can hold.
        colourful.pixels[static_cast<std::size_t>(3 * (i % 20) + colourful.stride() * (i / 20))] =
            static_cast<std::uint8_t>(i);
        colourful
            .pixels[static_cast<std::size_t>(3 * (i % 20) + 1 + colourful.stride() * (i / 20))] =
            static_cast<std::uint8_t>(i >> 8);
    }
    // The sequence holds a pointer to the bitmap, so the bitmap must stay alive until the GIF case
    // has run.
    gif_frames.frames = {&colourful};
    gif_frames.numbers = {4};
    gif_frames.rate = 10;

    struct Case {
        const char* name;
        // Each action is wrapped in a function so that it fails inside the try block of the loop
        // and not while the table is being built.
        std::function<void()> fails;
        ErrorKind kind;
        int system_error;
    };
    const Case cases[] = {
        {"a missing file", [&] { ReadOnlyFile file(folder / "missing.bin"); },
         ErrorKind::CannotOpen, ENOENT},
        {"a folder opened as a file", [&] { ReadOnlyFile file(folder / "folder.ald"); },
         ErrorKind::CannotOpen, EISDIR},
        {"an output in a missing folder",
         [&] {
             // The case accepts the error from either the constructor or the commit.
             OutputFile file(folder / "gone" / "x.bin");
             file.commit();
         },
         ErrorKind::CannotWrite, ENOENT},
        {"an output that exists",
         [&] {
             OutputFile file(folder / "taken.bin", {.mode = OutputMode::NeverReplace});
             file.commit();
         },
         ErrorKind::OutputExists, EEXIST},
        {"an archive cut in a header",
         [&] {
             // The damage is recorded on the entry, so the case throws the stored error itself to
             // bring it to the same catch as the others.
             const TUnAld archive(folder / "CUT.ALD");
             for (const ArchiveEntry& entry : archive.Entries())
                 if (entry.error)
                     throw *entry.error;
         },
         ErrorKind::ArchiveDamaged, 0},
        {"no BMP",
         [] {
             // These bytes lack the BM signature, so the data is no picture of this format. The
             // next case has the signature but ends too soon, which counts as damage.
             ReadBmp(std::vector<std::uint8_t>{1, 2, 3});
         },
         ErrorKind::NotAPicture, 0},
        {"a BMP cut short",
         [] {
             ReadBmp(std::vector<std::uint8_t>{'B', 'M', 0, 0, 0, 0});
         },
         ErrorKind::PictureDamaged, 0},
        {"no picture at all", [] { ReadPictureFile(std::vector<std::uint8_t>(64, 7)); },
         ErrorKind::NotAPicture, 0},
        {"a VSP of 24 colours", [&] { EncodeVsp(many, {}); }, ErrorKind::TooManyColours, 0},
        {"a GIF frame of 400 colours", [&] { AnimatedGifBytes(gif_frames, {}); },
         ErrorKind::TooManyColours, 0},
        {"no frames", [] { AnimatedGifBytes(FrameSequence{}, {}); }, ErrorKind::FramesDoNotFit, 0},
    };
    for (const Case& c : cases) {
        try {
            c.fails();
            // Non-fatal, so the remaining cases and the removal of the folder still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.name << ": " << e.what();
            // Zero is expected where the fault lies in the contents and no system call failed.
            EXPECT_EQ(e.SystemError(), c.system_error) << c.name << ": " << e.what();
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace tessaly
