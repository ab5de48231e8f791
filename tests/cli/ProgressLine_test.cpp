// The progress line: drawn only on a terminal, after its quiet start, and taken off again.
#include "cli/ProgressLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace tessaly::cli {
namespace {

// What was written to the other end, without waiting for more.
std::string Drain(int descriptor) {
    // The loop ends only when read() returns 0 or less, so the descriptor has to be non-blocking:
    // an empty one then gives -1 at once, where a blocking one would hang the test. An error
    // therefore also reads as "no more text".
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// A pseudo-terminal pair. What is written to the slave, which counts as a terminal, can be read
// back from the master, so only the master needs O_NONBLOCK.
struct Terminal {
    int master = -1;
    int slave = -1;
    Terminal() {
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Terminal() {
        ::close(master);
        ::close(slave);
    }
};

// The output that is no terminal: ends[1] is written to and ends[0] read, with both non-blocking
// for Drain.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(ends, O_NONBLOCK), 0); }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
};

TEST(ProgressLine, DrawsOnATerminalAndTakesItselfOff) {
    Terminal terminal;
    {
        ProgressLine line(8, true, terminal.slave, std::chrono::milliseconds(0));
        line.Update(2);
        // 2 of 8 is 25 %. "\r" goes back to the first column and "\x1b[K" erases from the cursor
        // to the end of the line, so a shorter text leaves nothing of a longer one behind.
        EXPECT_EQ(Drain(terminal.master), "\rextracting 2 of 8 entries (25 %)\x1b[K");
        line.Clear();
        EXPECT_EQ(Drain(terminal.master), "\r\x1b[K");
        // Cleared, nothing is taken off again.
        line.Clear();
        EXPECT_EQ(Drain(terminal.master), "");
        // Drawing again after Clear gives the destructor at the end of this scope something to
        // take off; the terminal outlives the line so that this can still be read.
        line.Update(8);
        EXPECT_EQ(Drain(terminal.master), "\rextracting 8 of 8 entries (100 %)\x1b[K");
    }
    // Going away leaves the terminal's line empty.
    EXPECT_EQ(Drain(terminal.master), "\r\x1b[K");
}

TEST(ProgressLine, StaysOffWhereItIsNotWanted) {
    struct Case {
        const char* name;
        bool terminal;
        bool shown;
        std::chrono::milliseconds quiet_start;
    } cases[] = {
        {"not a terminal", false, true, std::chrono::milliseconds(0)},
        {"quiet", true, false, std::chrono::milliseconds(0)},
        {"a run shorter than the quiet start", true, true, std::chrono::hours(1)},
    };
    // Each case breaks just one condition for drawing, so each one alone must keep the line
    // silent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal terminal;
        Pipe pipe;
        const int out = c.terminal ? terminal.slave : pipe.ends[1];
        const int in = c.terminal ? terminal.master : pipe.ends[0];
        {
            ProgressLine line(4, c.shown, out, c.quiet_start);
            for (std::size_t done = 1; done <= 4; ++done)
                line.Update(done);
            line.Clear();
        }
        // Read after the scope has closed, so the updates, Clear and the destructor must all have
        // written nothing: with no line drawn, even the erase sequence is unwanted.
        EXPECT_EQ(Drain(in), "");
    }
}

} // namespace
} // namespace tessaly::cli
