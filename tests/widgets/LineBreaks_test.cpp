/*
 * Checks with a table of texts that NormalizeLineBreaks() turns each kind of line break into a
 * single LF and leaves other text alone.
 */
#include "support/gui/GuiTest.h"
#include "widgets/LineBreaks.h"

namespace tessaly {

class LineBreaksTest : public QObject {
    Q_OBJECT

private slots:
    void breaksBecomeOneNewline() {
        struct Case {
            const char* name;
            QString text;
            QString want;
        };
        // "Two LF CR" settles how pairs are read: from the left they make 2 breaks, while LF, CR
        // LF, CR would make 3.
        const Case cases[] = {
            {"LF CR", "a\n\rb", "a\nb"},
            {"two LF CR", "a\n\r\n\rb", "a\n\nb"},
            {"lone CR in a hint", "対応ファイルの時、\r内部", "対応ファイルの時、\n内部"},
            {"CR LF", "a\r\nb", "a\nb"},
            {"lone LF stays", "a\nb", "a\nb"},
            {"LF CR LF", "a\n\r\nb", "a\n\nb"},
            {"trailing CR", "a\r", "a\n"},
            {"no break", "展開終了", "展開終了"},
            {"empty", "", ""},
        };
        for (const Case& c : cases) {
            QVERIFY2(NormalizeLineBreaks(c.text) == c.want, c.name);
        }
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::LineBreaksTest)
#include "LineBreaks_test.moc"
