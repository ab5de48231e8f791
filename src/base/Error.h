#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tessaly {

// What went wrong, as a user tells failures apart; a window turns it into a text of its own
// language, where the English reason is what the command line prints.
enum class ErrorKind {
    Other,              // nothing below fits
    CannotOpen,         // a file or folder cannot be opened (SystemError() when the system said)
    CannotRead,         // reading a file failed, or it changed while it was read
    CannotWrite,        // an output cannot be created, written or put in place
    OutputExists,       // the output exists and is not replaced
    UnsafeName,         // an entry's name is empty or would leave the output folder
    NotAnArchive,       // the file is no archive of a kind that is read
    ArchiveDamaged,     // the archive's headers or sizes do not hold together
    NotAPicture,        // the data is no picture of a known kind
    PictureDamaged,     // the picture's data is damaged or ends early
    PictureUnsupported, // a picture of a kind or variant that is not read
    PictureTooLarge,    // a picture declares more than its data holds, or more than a picture
                        // of its kind can be (numbers: width and height)
    CannotConvert,      // a picture cannot be written in the kind asked for (position, bits)
    TooManyColours,     // more colours than the kind written holds (numbers: the most it holds,
                        // and the frame number where it is a frame of an animation, else 0)
    OutputTooLarge,     // what is written would be larger than its file format allows
    FramesDoNotFit,     // no frames, or frames that an animation file cannot hold together
    PlugInFailed,       // a plug-in is missing, refused the data or answered nonsense
    ManifestInvalid,    // an extraction manifest cannot be used
};

// The one exception type of the core. It carries the reason and, as fields of their own, the
// file and the entry it concerns, where there are such; its message puts them together, ready
// to be shown to the user as it stands: "FILE: ENTRY: REASON", leaving out what is not there.
// A caller that knows the file adds it with `WithFile`, which keeps a file already named.
// Besides, it has a kind and, for the kinds that use them, the system's errno and two numbers:
// what a window needs to say the same in the interface's language.
class Error : public std::runtime_error {
public:
    // A reason alone: the caller knows which file it concerns.
    explicit Error(const std::string& reason) : Error(ErrorKind::Other, reason, {}, {}) {}
    // A reason about a file and, when `entry` is not empty, an entry of it ("entry 3 (A.PMS)").
    Error(const std::string& reason, const std::filesystem::path& file,
          const std::string& entry = {})
        : Error(ErrorKind::Other, reason, file, entry) {}
    // The same with the kind of failure.
    Error(ErrorKind kind, const std::string& reason, const std::filesystem::path& file = {},
          const std::string& entry = {});

    const std::string& Reason() const { return reason_; }
    const std::filesystem::path& File() const { return file_; }
    const std::string& Entry() const { return entry_; }
    ErrorKind Kind() const { return kind_; }
    // The errno the system gave, 0 when the failure was not the system's.
    int SystemError() const { return system_error_; }
    // Two numbers of the failure where its kind has them (a picture's width and height).
    std::int64_t FirstNumber() const { return numbers_[0]; }
    std::int64_t SecondNumber() const { return numbers_[1]; }

    // The same error with the system's errno / with its numbers.
    Error WithSystemError(int error) const;
    Error WithNumbers(std::int64_t first, std::int64_t second) const;
    // The same error about `file` when it names none yet; else the error as it is.
    Error WithFile(const std::filesystem::path& file) const;
    // The same kind and fields with another reason, file and entry.
    Error Restated(const std::string& reason, const std::filesystem::path& file,
                   const std::string& entry = {}) const;

private:
    std::string reason_;
    std::filesystem::path file_;
    std::string entry_;
    ErrorKind kind_ = ErrorKind::Other;
    int system_error_ = 0;
    std::int64_t numbers_[2] = {0, 0};
};

} // namespace tessaly
