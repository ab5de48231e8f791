/*
 * Makes one left-to-right pass that looks one character ahead, so each two-character break and
 * each lone CR comes out as a single LF.
 */
#include "widgets/LineBreaks.h"

namespace tessaly {

QString NormalizeLineBreaks(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool has_next = i + 1 < text.size();
        // Pairs are taken from the left: LF CR LF gives two breaks.
        if (c == u'\n' && has_next && text[i + 1] == u'\r') {
            result += u'\n';
            ++i;
        } else if (c == u'\r' && has_next && text[i + 1] == u'\n') {
            result += u'\n';
            ++i;
        } else if (c == u'\r') {
            result += u'\n';
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace tessaly
