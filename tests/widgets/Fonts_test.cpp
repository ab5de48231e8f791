/*
 * Checks the size, family and column widths of the fonts that FixedPitchFont(), ProportionalFont()
 * and WithPixelSize() return. Checks that depend on an IPA font apply only where it is installed.
 */
#include "support/gui/GuiTest.h"
#include "widgets/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace tessaly {

class FontsTest : public QObject {
    Q_OBJECT

private slots:
    void designFontsHavePixelSizesAndFallbacks() {
        struct Case {
            const char* name;
            QFont font;
            int want_pixels;
            QString preferred;
        };
        const Case cases[] = {
            {"fixed 12", FixedPitchFont(12), 12, "IPAGothic"},
            {"proportional 12", ProportionalFont(12), 12, "IPAPGothic"},
            {"proportional 19", ProportionalFont(19), 19, "IPAPGothic"},
            {"proportional 24", ProportionalFont(24), 24, "IPAPGothic"},
        };
        for (const Case& c : cases) {
            QVERIFY2(c.font.pixelSize() == c.want_pixels, c.name);
            // QFont holds only what was asked for; QFontInfo tells what the system really matched,
            // so both are compared.
            QVERIFY2(QFontInfo(c.font).pixelSize() == c.want_pixels, c.name);
            if (QFontDatabase::hasFamily(c.preferred)) {
                QVERIFY2(QFontInfo(c.font).family() == c.preferred,
                         qPrintable(QFontInfo(c.font).family()));
            } else {
                QVERIFY2(!QFontInfo(c.font).family().isEmpty(), c.name);
            }
        }
    }

    void fixedFontLinesUpFullWidthCharactersAsTwoColumns() {
        if (!QFontDatabase::hasFamily("IPAGothic")) {
            QSKIP("IPAGothic is not installed");
        }
        const QFontMetrics metrics(FixedPitchFont(12));
        QCOMPARE(metrics.height(), 13);
        // Two full-width characters must be as wide as four half-width ones, or columns of mixed
        // text drift apart.
        QCOMPARE(metrics.horizontalAdvance("ＡＢ"), metrics.horizontalAdvance("ABCD"));
        // The name has 10 characters, dot included, hence ten times the width of "0".
        QCOMPARE(metrics.horizontalAdvance("CG0001.VSP"), 10 * metrics.horizontalAdvance("0"));
    }

    void withPixelSizeKeepsTheFamily() {
        // Bold is set here as a mark: it survives only if WithPixelSize() works from the given
        // font instead of building a new one.
        const QFont bold = [] {
            QFont f = ProportionalFont(12);
            f.setBold(true);
            return f;
        }();
        const QFont big = WithPixelSize(bold, 24);
        QCOMPARE(big.pixelSize(), 24);
        QVERIFY(big.bold());
        QCOMPARE(big.family(), bold.family());
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::FontsTest)
#include "Fonts_test.moc"
