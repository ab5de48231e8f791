/*
 * Makes and checks files by their raw bytes through POSIX calls, so names that are not UTF-8 reach
 * the file system unchanged.
 */
#include "support/gui/RawNames.h"

#include "text/Cp932.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::test {

QByteArray Sjis(const char* utf8) {
    const std::optional<std::string> bytes = Utf8ToCp932(utf8);
    // An empty result means that the text has no code-page-932 form.
    return bytes ? QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())) : QByteArray();
}

QByteArray RawOf(const std::filesystem::path& path) {
    return QByteArray::fromStdString(path.native());
}

bool MakeRawFolder(const QByteArray& path) {
    // Also false when the folder exists or its parent is missing.
    return ::mkdir(path.constData(), 0755) == 0;
}

bool WriteRawFile(const QByteArray& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write() may take only part of the data, so the loop goes on from what is done.
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    // Some write errors are reported only on closing.
    return ::close(fd) == 0;
}

bool RawExists(const QByteArray& path) {
    struct stat status {};
    // lstat() does not follow links, so a dangling link counts as existing.
    return ::lstat(path.constData(), &status) == 0;
}

} // namespace tessaly::test
