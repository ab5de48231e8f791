/*
 * Handles file paths as raw bytes and derives display text, URLs and standard-library paths from
 * them. PathText splits a path and lets NameText choose an encoding for each name; the result is
 * for showing, and RawPathOf need not turn it back into the same bytes. Utf8SequenceLength is the
 * one test of validity, used by IsUtf8 and by the escaping. Joining, cleaning and splitting work
 * on the bytes alone, so symbolic links are not resolved.
 */
#include "widgets/RawPaths.h"

#include "text/Cp932.h"

#include <QFile>
#include <QStringDecoder>
#include <QUrl>
#include <string_view>

namespace tessaly {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string_view View(QByteArrayView bytes) {
    return {bytes.data(), static_cast<std::size_t>(bytes.size())};
}

void AppendEscape(std::string& out, unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// The length of the valid UTF-8 sequence that starts at bytes[at], or 0.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t at) {
    // The caller keeps at below bytes.size().
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    char32_t low = 0;
    char32_t code = 0;
    // Lead bytes C0 and C1 could only begin overlong forms and F5 upward only codes past 10FFFF,
    // so they end in the last branch together with stray trail bytes.
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, low = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, low = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, low = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto trail = static_cast<unsigned char>(bytes[at + i]);
        if ((trail & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (trail & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // The trail bytes alone do not prove validity: E0 80 AF decodes to 2F, below the three-byte
    // minimum of 800, and ED A0 80 decodes to the surrogate D800. Both give 0.
    return code >= low && code <= 0x10FFFF && !surrogate ? length : 0;
}

// UTF-8 with every byte outside a valid sequence, and every '%', as %XX; counts the bytes that
// did not convert.
std::string EscapedUtf8(std::string_view bytes, int& unconverted) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, at);
        if (length == 0) {
            // Just one byte is skipped, so valid text right after it is kept: the bytes 41 FF 42
            // become A%FFB with one byte counted.
            AppendEscape(out, static_cast<unsigned char>(bytes[at]));
            ++unconverted;
            ++at;
        } else if (bytes[at] == '%') {
            // Escaped so that a '%' in the result can only begin an escape; it did convert, so it
            // is not counted.
            AppendEscape(out, '%');
            ++at;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

int CountUnconverted(std::string_view escaped) {
    // Every escape but those of '%' itself stands for a byte that did not convert.
    int count = 0;
    for (std::size_t at = escaped.find('%'); at != std::string_view::npos;
         at = escaped.find('%', at + 1)) {
        // The comparison adds 0 or 1: "%25%81" counts as one.
        count += escaped.substr(at, 3) != "%25";
    }
    return count;
}

} // namespace

// Empty input is valid.
bool IsUtf8(QByteArrayView bytes) {
    const std::string_view text = View(bytes);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

QString NameText(QByteArrayView name) {
    if (IsUtf8(name)) {
        return QString::fromUtf8(name);
    }
    const std::string_view bytes = View(name);
    const std::string cp932 = Cp932ToUtf8(bytes);
    // These three bytes are U+FFFD, the replacement character; finding it is taken as a failed
    // conversion.
    if (cp932.find("\xEF\xBF\xBD") == std::string::npos) {
        return QString::fromStdString(cp932);
    }
    int utf8_unconverted = 0;
    const std::string utf8 = EscapedUtf8(bytes, utf8_unconverted);
    const std::string escaped_cp932 = Cp932ToEscapedUtf8(bytes, false);
    return QString::fromStdString(
        utf8_unconverted <= CountUnconverted(escaped_cp932) ? utf8 : escaped_cp932);
}

QString PathText(QByteArrayView path) {
    if (IsUtf8(path)) {
        return QString::fromUtf8(path);
    }
    // Each name is judged alone, so one code page 932 folder does not change how its UTF-8
    // neighbours show. Trail bytes of that code page are 40 or higher, so splitting at '/' (2F)
    // cannot cut a character in two.
    QString text;
    qsizetype start = 0;
    // After a trailing separator start equals the size, and the last round adds an empty name.
    while (start <= path.size()) {
        qsizetype end = path.indexOf('/', start);
        if (end < 0) {
            end = path.size();
        }
        text += NameText(path.sliced(start, end - start));
        if (end < path.size()) {
            text += QLatin1Char('/');
        }
        start = end + 1;
    }
    return text;
}

QByteArray RawPathOf(const QString& path) {
    return QFile::encodeName(path);
}

QByteArray RawPathOf(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::filesystem::path FsPathOf(const QByteArray& path) {
    return std::filesystem::path(
        std::string(path.constData(), static_cast<std::size_t>(path.size())));
}

// An empty folder gives "/name", since it does not end in a separator either.
QByteArray JoinRawPath(const QByteArray& folder, QByteArrayView name) {
    QByteArray path = folder;
    if (!path.endsWith('/')) {
        path += '/';
    }
    path += name;
    return path;
}

QByteArray CleanRawPath(QByteArrayView path) {
    if (!path.startsWith('/')) {
        return {};
    }
    // The names are views into path; the bytes are copied only when the result is put together.
    QList<QByteArrayView> names;
    qsizetype start = 0;
    while (start < path.size()) {
        qsizetype end = path.indexOf('/', start);
        if (end < 0) {
            end = path.size();
        }
        const QByteArrayView name = path.sliced(start, end - start);
        if (name == "..") {
            // At the root there is nothing to go up from, so ".." is dropped: /a/../../b becomes
            // /b.
            if (!names.isEmpty()) {
                names.removeLast();
            }
        } else if (!name.isEmpty() && name != ".") {
            names.append(name);
        }
        start = end + 1;
    }
    QByteArray clean;
    for (const QByteArrayView name : names) {
        clean += '/';
        clean += name;
    }
    return clean.isEmpty() ? QByteArray("/") : clean;
}

// Without a separator lastIndexOf gives -1, and the whole input is the name.
QByteArray RawFileName(QByteArrayView path) {
    const qsizetype slash = path.lastIndexOf('/');
    return path.sliced(slash + 1).toByteArray();
}

QUrl UrlOfRawPath(const QByteArray& path) {
    if (IsUtf8(path)) {
        return QUrl::fromLocalFile(QString::fromUtf8(path));
    }
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

bool IsPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

} // namespace tessaly
