#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tessaly::test {

// Names that are no UTF-8, as folders copied from old Japanese discs have them: the code-page-932
// bytes of a Japanese name, and a name with a byte that no code page converts.
QByteArray Sjis(const char* utf8);
inline const QByteArray kBadName = QByteArrayLiteral("bad\xFFname");

// The bytes of a path for the POSIX calls below.
QByteArray RawOf(const std::filesystem::path& path);

// Folders and files made by their raw paths with mkdir(2) and open(2)/write(2); false when
// the call failed.
bool MakeRawFolder(const QByteArray& path);
bool WriteRawFile(const QByteArray& path, const std::vector<std::uint8_t>& bytes);
bool RawExists(const QByteArray& path);

} // namespace tessaly::test
