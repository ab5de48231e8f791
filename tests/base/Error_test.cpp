#include "base/Error.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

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

TEST(Error, WithFileAddsTheFileOnlyWhereNoneIsNamed) {
    const Error bare("damaged PNG file: CRC error");
    const Error named = bare.WithFile("pic.png");
    EXPECT_STREQ(named.what(), "pic.png: damaged PNG file: CRC error");
    EXPECT_EQ(named.File(), "pic.png");
    EXPECT_EQ(named.Reason(), "damaged PNG file: CRC error");

    const Error kept = Error("cannot read", "inner.bin", "entry 2").WithFile("outer.png");
    EXPECT_STREQ(kept.what(), "inner.bin: entry 2: cannot read");
    EXPECT_EQ(kept.Entry(), "entry 2");
}

} // namespace
} // namespace tessaly
