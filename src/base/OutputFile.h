#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace tessaly {

// What `OutputFile::commit` does when a file (or a symbolic link, or a folder) already has the
// target name.
enum class OutputMode {
    // The new file takes the name; the old one is unlinked, never written through. A regular
    // file that had the name passes its permission bits on to the new one.
    Replace,
    // The old one stays and the output is refused, at creation or, when the name is taken
    // meanwhile, at commit.
    NeverReplace,
};

struct OutputOptions {
    OutputMode mode = OutputMode::Replace;
    // Flushes the data to disk before the name is put in place, and the folder after, so that
    // a crash leaves the old state or the whole new file. It costs a disk flush per file.
    bool durable = false;
    // A named hidden temporary file even where the file system has unnamed ones: the road of
    // the file systems that have none, for tests.
    bool named_temporary = false;
    // Where nothing has the target name yet, the file is made at the target itself and written
    // there: no temporary, no rename, the cost of an ordinary new file. The name then shows the
    // file while it is written; every way out that does not commit removes it again, signals
    // included. A taken name goes the usual way. For outputs of many new files that a caller
    // takes back as a whole on failure (a numbered series).
    bool in_place_if_free = false;
};

// A file that is built under no name (or a hidden temporary one) in the target's folder and
// appears at the target, whole, only on `commit`. Every way out that does not commit leaves
// nothing behind: an unnamed file vanishes with its descriptor, a named one is removed, also
// when SIGINT, SIGTERM or SIGHUP end the program (see TemporaryFiles.h); those that a harder
// end left behind are removed by the first output file a later process makes in that folder.
// Failures raise `Error` with the target path, what failed and the system's reason.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path target, OutputOptions options = {});
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends `bytes`.
    void write(std::span<const std::uint8_t> bytes);
    // Writes `bytes` at `offset` without moving the end that `write` appends at.
    void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Appends up to `length` bytes of the file open as `descriptor` from `offset` on, copied by
    // the kernel where it can (no bytes pass through this process) and in bounded chunks where
    // it cannot. Returns how many were copied: fewer only where that file ends. A failure to
    // read raises `Error` naming `source`.
    std::uint64_t copy_from(int descriptor, std::uint64_t offset, std::uint64_t length,
                            const std::filesystem::path& source);
    // Makes the file `size` bytes long, the bytes past what was written reading as zeros.
    void extend_to(std::uint64_t size);
    // Puts the file in place at the target. After a failure nothing is left of it; either way
    // the file is closed and takes no more writes.
    void commit();
    // Puts the file in place at the target only when nothing has that name, whatever the mode:
    // true when it is there now. False when the name is taken: nothing is changed, and the file
    // stays ready for `commit` (which then replaces in `Replace` mode). Other failures raise
    // `Error` and leave nothing of it, as `commit` does.
    bool commit_if_free();

    const std::filesystem::path& target() const { return target_; }
    // True while the file is written at the target itself (`in_place_if_free`).
    bool in_place() const { return in_place_; }

private:
    int open_fd() const;
    void put_in_place();
    void name_temporary();
    bool create_in_place();
    void finish_in_place();
    void replace_keeping_mode(bool taken);
    void move_without_replacing();
    bool move_if_free();
    void sync_folder() const;
    int close_fd();
    void discard() noexcept;
    [[noreturn]] void fail(const char* what, int error) const;
    [[noreturn]] void fail_taken() const;

    std::filesystem::path target_;
    std::filesystem::path folder_;
    OutputOptions options_;
    std::filesystem::path temp_; // empty while the file has no name
    int temp_slot_ = -1;         // its entry in the registry of temporary files in flight
    int fd_ = -1;
    bool closed_named_ = false; // closed after `commit_if_free` found the name taken
    bool in_place_ = false;     // `temp_` is the target itself, made by this file
};

} // namespace tessaly
