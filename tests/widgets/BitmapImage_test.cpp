/*
 * Checks ToQImage by working out each pixel's colour from the bitmap's own bytes and comparing it
 * with the image. Bitmaps that cannot be shown must give a null image instead.
 */
#include "support/gui/GuiTest.h"
#include "widgets/BitmapImage.h"

namespace tessaly {

class BitmapImageTest : public QObject {
    Q_OBJECT

private slots:
    // Every depth gives the colours of every pixel, also for widths whose rows QImage pads.
    void everyDepthKeepsItsColours() {
        struct Case {
            const char* name;
            int bits;
            int width;
        };
        // QImage aligns rows to 4 bytes: 5 bytes become 8 and 9 become 12. Copying the pixels as
        // one block would shift the rows after the first; 32-bit rows need no padding.
        const Case cases[] = {
            {"8 bits, odd width", 8, 5}, {"24 bits, odd width", 24, 3}, {"32 bits", 32, 4}};
        for (const Case& c : cases) {
            Bitmap b;
            b.reset(c.width, 3, c.bits);
            for (int i = 0; i < 256; ++i)
                b.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                          static_cast<std::uint8_t>(i / 2),
                                                          static_cast<std::uint8_t>(255 - i)};
            // 29 is odd, so the first 256 bytes all differ and a swapped channel or a wrong row
            // shows.
            for (std::size_t i = 0; i < b.pixels.size(); ++i)
                b.pixels[i] = static_cast<std::uint8_t>(i * 29 + 1);

            const QImage image = ToQImage(b);
            QVERIFY2(!image.isNull(), c.name);
            QCOMPARE(image.size(), QSize(c.width, 3));
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const std::uint8_t* p = b.row(y) + x * b.bytes_per_pixel();
                    QRgb want = 0;
                    if (c.bits == 8) {
                        const PaletteEntry& e = b.palette[*p];
                        want = qRgb(e.r, e.g, e.b);
                    } else {
                        // Pixels are stored as blue, green, red; a fourth byte is the alpha, and
                        // 24-bit pixels count as opaque.
                        want = qRgba(p[2], p[1], p[0], c.bits == 32 ? p[3] : 255);
                    }
                    QVERIFY2(image.pixel(x, y) == want,
                             qPrintable(QStringLiteral("%1 at %2,%3").arg(c.name).arg(x).arg(y)));
                }
        }
    }

    void unusableBitmapsGiveANullImage() {
        QVERIFY(ToQImage(Bitmap{}).isNull());
        Bitmap b;
        b.reset(4, 4, 24);
        // 4 × 4 pixels of 3 bytes need 48 bytes, so an image over these 10 would read past their
        // end.
        b.pixels.resize(10);
        QVERIFY(ToQImage(b).isNull());
        // Starts afresh, so that the depth of 16 bits is what gets refused here.
        b.reset(4, 4, 16);
        QVERIFY(ToQImage(b).isNull());
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::BitmapImageTest)
#include "BitmapImage_test.moc"
