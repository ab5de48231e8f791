// The shared fixture archives, made by other tools: every entry must list with the name, size
// and offset of the manifest and extract unchanged to the bytes it records.
#include "archive/ArchiveReader.h"
#include "support/FixtureManifest.h"
#include "support/TestData.h"
#include "text/Cp932.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tessaly {
namespace {

using test::FixturePath;
using test::Manifest;
using test::ReadFileBytes;
using test::Sha256Hex;
using test::TempDir;

// Formats each byte as two lowercase hex digits with one space between bytes, the form the
// manifest uses for its recorded name bytes. The bytes 0x83 0x5C become "83 5c", and an empty name
// gives an empty string.
std::string NameHex(const std::string& name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : name) {
        if (!out.empty())
            out += ' ';
        // Where char is signed, a byte such as 0x83 is negative, and shifting it unconverted would
        // index before the start of the table. As unsigned it gives 8, then 3.
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

// Goes through the selecting interface: one archive object is moved from entry to entry, and the
// accessors answer for the entry selected last.
TEST(FixtureArchives, EveryEntryListsAsTheManifestSays) {
    const nlohmann::json& manifest = Manifest();
    // Without this count a manifest that lost its archives would let the loop run zero times and
    // the test pass.
    ASSERT_EQ(manifest["archives"].size(), 6u);
    for (const auto& archive_info : manifest["archives"]) {
        const std::string path = archive_info["path"];
        TUnAld archive(FixturePath(path));
        ASSERT_EQ(archive.Count(), archive_info["entry_count"].get<int>()) << path;
        EXPECT_FALSE(archive.CountLimited());
        for (const auto& entry : archive_info["entries"]) {
            const int k = entry["index"];
            // The selection has to come before the calls below, because none of them takes an
            // entry number.
            archive.SelectEntry(k);
            SCOPED_TRACE(path + " entry " + std::to_string(k));
            EXPECT_EQ(archive.Index(), k);
            EXPECT_EQ(Cp932ToEscapedUtf8(archive.EntryName()), entry["name"].get<std::string>());
            // The comparison above is made on converted text. Where the manifest records the raw
            // name bytes, they are compared too, so a conversion cannot hide a difference.
            if (entry.contains("name_sjis_hex")) {
                EXPECT_EQ(NameHex(archive.EntryName()), entry["name_sjis_hex"].get<std::string>());
            }
            EXPECT_EQ(archive.DataSize(), entry["size"].get<std::int64_t>());
            EXPECT_EQ(archive.DataOffset(), entry["data_offset"].get<std::int64_t>());
            EXPECT_EQ(Sha256Hex(archive.ReadEntry()), entry["sha256"].get<std::string>());
        }
    }
}

// The index read at opening holds the header fields the manifest records, for entries of
// every type; a DAT entry has no header, its start is its data.
TEST(FixtureArchives, EveryEntryValueHoldsTheManifestsFields) {
    for (const auto& archive_info : Manifest()["archives"]) {
        const std::string path = archive_info["path"];
        const TUnAld archive(FixturePath(path));
        const std::vector<ArchiveEntry>& entries = archive.Entries();
        // Fatal, because the loop indexes this vector with numbers taken from the manifest.
        ASSERT_EQ(entries.size(), archive_info["entries"].size()) << path;
        for (const auto& info : archive_info["entries"]) {
            const int k = info["index"];
            SCOPED_TRACE(path + " entry " + std::to_string(k));
            // Entry numbers start at 1 and the vector at 0, so entry 1 is element 0.
            const ArchiveEntry& entry = entries[static_cast<std::size_t>(k - 1)];
            EXPECT_FALSE(entry.error.has_value());
            EXPECT_EQ(entry.number, k);
            EXPECT_EQ(Cp932ToEscapedUtf8(entry.name), info["name"].get<std::string>());
            const std::string name = info["name"];
            // The extension keeps its dot. A manifest name without a dot would make rfind return
            // npos and substr throw, so each fixture name needs one.
            EXPECT_EQ(entry.ext, name.substr(name.rfind('.')));
            // The type goes by the name: CG0003.VSP holds an 8-bit PMS and is a VSP entry.
            const std::string suffix = name.substr(name.size() - 4);
            // The match is on the last four characters and is case-sensitive; a suffix outside
            // these five expects Other.
            const EntryType want_type = suffix == ".PMS"   ? EntryType::Pms
                                        : suffix == ".VSP" ? EntryType::Vsp
                                        : suffix == ".QNT" ? EntryType::Qnt
                                        : suffix == ".SCO" ? EntryType::Sco
                                        : suffix == ".WAV" ? EntryType::Wav
                                                           : EntryType::Other;
            EXPECT_EQ(entry.type, want_type);
            EXPECT_EQ(entry.data_size, info["size"].get<std::int64_t>());
            EXPECT_EQ(entry.data_offset, info["data_offset"].get<std::int64_t>());
            if (info.contains("header_length")) {
                EXPECT_EQ(entry.header_size, info["header_length"].get<std::uint32_t>());
                // The header lies directly before the data: data at 288 with a 32-byte header
                // would mean a start of 256.
                EXPECT_EQ(entry.start, entry.data_offset - entry.header_size);
                EXPECT_EQ(entry.time_stamp, info["filetime"].get<std::uint64_t>());
            } else {
                EXPECT_EQ(entry.header_size, 0u);
                EXPECT_EQ(entry.start, entry.data_offset);
                EXPECT_EQ(entry.time_stamp, 0u);
            }
        }
    }
}

TEST(FixtureArchives, EveryEntryExtractsUnchangedUnderItsName) {
    const nlohmann::json& manifest = Manifest();
    for (const auto& archive_info : manifest["archives"]) {
        const std::string path = archive_info["path"];
        // A fresh folder for each archive keeps equal names in two archives from meeting and lets
        // the file count below stand for this archive alone.
        TempDir out;
        TUnAld archive(FixturePath(path));
        // All entries are extracted before any file is checked, so an entry that overwrote an
        // earlier one would show in the count or the hash.
        for (std::int32_t k = 1; k <= archive.Count(); ++k) {
            archive.SelectEntry(k);
            ASSERT_TRUE(archive.ExtractRaw(out.path())) << path << " entry " << k;
        }
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(out.path()))
            ++files;
        // Two entries landing on one name would give fewer files than entries, and a stray extra
        // file would give more.
        EXPECT_EQ(files, archive_info["entries"].size()) << path;
        for (const auto& entry : archive_info["entries"]) {
            // The name as UTF-8 names exactly one file: ソフト表.PMS (0x5C trail bytes) included.
            const std::filesystem::path file = out.path() / entry["name"].get<std::string>();
            // Fatal and ahead of the hash, so a missing file is reported as missing and is not
            // read.
            ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
            EXPECT_EQ(Sha256Hex(ReadFileBytes(file)), entry["sha256"].get<std::string>()) << file;
        }
    }
}

} // namespace
} // namespace tessaly
