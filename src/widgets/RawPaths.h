#pragma once

// Paths as the file system holds them. On Linux a file name is any bytes; names copied from old
// Japanese discs are often code-page-932 bytes, which a QString path cannot carry. The views keep
// such paths as raw bytes (a QByteArray) and turn them into text only to show them.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <filesystem>

class QUrl;

namespace tessaly {

// Whether the bytes are valid UTF-8.
bool IsUtf8(QByteArrayView bytes);

// The text that shows one file name: valid UTF-8 as it stands, else code page 932 where the name
// is valid there, else whichever of the two leaves fewer bytes unconverted (UTF-8 when they
// leave as many), each such byte (and every '%') written as %XX.
QString NameText(QByteArrayView name);
// The text that shows a path: each name as NameText shows it, the separators kept.
QString PathText(QByteArrayView path);

// The bytes of a path typed or stored as text (UTF-8).
QByteArray RawPathOf(const QString& path);
QByteArray RawPathOf(const std::filesystem::path& path);
// The path for the core and the standard library, with the very same bytes.
std::filesystem::path FsPathOf(const QByteArray& path);

// folder / name; a folder ending in a separator gets no second one.
QByteArray JoinRawPath(const QByteArray& folder, QByteArrayView name);
// An absolute path with every ".", ".." and doubled or trailing separator taken out ("/" stays
// "/"); empty for a path that is not absolute.
QByteArray CleanRawPath(QByteArrayView path);
// The last name of a clean path; empty for "/".
QByteArray RawFileName(QByteArrayView path);

// A "file:" URL with the path's bytes (percent-encoded where they are no UTF-8).
QUrl UrlOfRawPath(const QByteArray& path);

// A name that a rename may use: not empty, no separator, not "." or "..".
bool IsPlainName(const QString& name);

} // namespace tessaly
