/*
 * Draws a progress line on a terminal and wipes it again. Update and Clear share `drawn_`: Update
 * sets it, Clear acts only while it is set, so a second Clear or the destructor after one writes
 * nothing.
 */
#include "cli/ProgressLine.h"

#include <fmt/format.h>
#include <unistd.h>

namespace tessaly::cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

void WriteAll(int descriptor, const std::string& text) {
    // A terminal that takes no more is no reason to stop the run.
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from the first byte not yet
        // taken.
        const ssize_t put = ::write(descriptor, text.data() + done, text.size() - done);
        if (put <= 0)
            return;
        done += static_cast<std::size_t>(put);
    }
}

} // namespace

ProgressLine::ProgressLine(std::size_t total, bool shown, int descriptor,
                           std::chrono::milliseconds quiet_start)
    : total_(total), descriptor_(descriptor), enabled_(shown && ::isatty(descriptor) == 1),
      quiet_start_(quiet_start), start_(std::chrono::steady_clock::now()), last_(start_) {}

ProgressLine::~ProgressLine() {
    Clear();
}

void ProgressLine::Update(std::size_t done) {
    if (!enabled_ || total_ == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The interval counts only while a line is on screen; after a Clear the next Update draws at
    // once.
    if (now - start_ < quiet_start_ || (drawn_ && now - last_ < kRedrawInterval))
        return;
    last_ = now;
    drawn_ = true;
    // Carriage return, the text, then the rest of the line erased.
    WriteAll(descriptor_, fmt::format("\rextracting {} of {} entries ({} %)\x1b[K", done, total_,
                                      done * 100 / total_));
}

void ProgressLine::Clear() {
    if (!drawn_)
        return;
    drawn_ = false;
    WriteAll(descriptor_, "\r\x1b[K");
}

} // namespace tessaly::cli
