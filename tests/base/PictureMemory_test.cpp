#include "base/PictureMemory.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace tessaly {
namespace {

long MinorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The blocks of one round of a 640 x 480 picture with alpha on the plug-in road: the plug-in's
// pixel block, the bitmap made from it, and the alpha plane; all written, then all freed.
void PictureRound() {
    constexpr std::array<std::size_t, 3> kSizes = {1'228'800, 1'228'800, 307'200};
    std::array<void*, 3> blocks{};
    volatile unsigned char sink = 0;
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        blocks[i] = std::malloc(kSizes[i]);
        ASSERT_NE(blocks[i], nullptr);
        std::memset(blocks[i], static_cast<int>(i + 1), kSizes[i]);
        sink = sink + static_cast<volatile unsigned char*>(blocks[i])[kSizes[i] - 1];
    }
    for (void* block : blocks)
        std::free(block);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif

TEST(PictureMemory, RoundsOfPictureSizedBlocksReuseTheirPages) {
    if (kSanitizerAllocator)
        GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's";
    KeepPictureMemory();
    PictureRound(); // the first round takes its pages
    const long before = MinorPageFaults();
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round)
        PictureRound();
    // Taking the pages anew costs about 670 faults a round.
    EXPECT_LT(MinorPageFaults() - before, 100) << "over " << kRounds << " rounds";
}

} // namespace
} // namespace tessaly
