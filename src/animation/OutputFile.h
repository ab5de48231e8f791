#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace tessaly {

// A file written under a temporary name beside its final one and renamed into place by
// `Commit`, so that a write that fails part way never leaves a half-written file under the
// final name (nor damages a file already there). Without a commit the temporary file is
// removed. Every failure raises an Error naming the file and the reason.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path final_path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::filesystem::path& Path() const { return final_path_; }

    void Write(std::span<const std::uint8_t> bytes);
    // Overwrites bytes already written, at `offset` from the start.
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    std::uint64_t Size() const { return size_; }

    // Flushes the data to disk and gives the file its final name.
    void Commit();

private:
    [[noreturn]] void Fail(const char* what, int error) const;

    std::filesystem::path final_path_;
    std::filesystem::path temp_path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool committed_ = false;
};

} // namespace tessaly
