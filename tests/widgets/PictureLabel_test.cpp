#include "support/gui/GuiTest.h"
#include "widgets/PictureLabel.h"

#include <QPixmap>
#include <QSet>
#include <QtTest>

namespace tessaly {
namespace {

// A checkerboard of black and white pixels, black at the top left.
QImage Checkerboard(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, (x + y) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

// Black and white stripes one pixel wide: columns, or rows.
QImage Stripes(QSize size, bool columns) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, (columns ? x : y) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

// The colours in a rectangle of the image.
QSet<QRgb> ColoursIn(const QImage& image, const QRect& area) {
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            colours.insert(image.pixel(x, y) | 0xFF000000u);
        }
    }
    return colours;
}

const QSet<QRgb> kBlackAndWhite{qRgb(0, 0, 0), qRgb(255, 255, 255)};

} // namespace

class PictureLabelTest : public QObject {
    Q_OBJECT

private slots:
    // Enlarging keeps every pixel a pixel of the picture, shrinking blends them; each direction
    // on its own. Stripes one pixel wide show each direction apart: across them only the
    // direction across counts.
    void scaledPictureEnlargesSharpAndShrinksSmooth() {
        struct Case {
            const char* name;
            QSize from;
            QSize to;
            bool sharp_across;
            bool sharp_down;
        };
        const Case cases[] = {
            {"8 x 8 to 245 x 222", {8, 8}, {245, 222}, true, true},
            {"24 x 12 to 245 x 222", {24, 12}, {245, 222}, true, true},
            {"490 x 444 halved", {490, 444}, {245, 222}, false, false},
            {"enlarged across, shrunk down", {8, 444}, {245, 222}, true, false},
            {"shrunk across, enlarged down", {490, 12}, {245, 222}, false, true},
            {"the same size", {16, 16}, {16, 16}, true, true},
        };
        for (const Case& c : cases) {
            const QImage columns = Stripes(c.from, true);
            const QImage rows = Stripes(c.from, false);
            const QImage across = ScaledPicture(columns, c.to);
            const QImage down = ScaledPicture(rows, c.to);
            QVERIFY2(across.size() == c.to && down.size() == c.to, c.name);
            // Away from the edges, where a smooth scaler may meet the border.
            const QRect inner = QRect(QPoint(2, 2), c.to - QSize(4, 4));
            const QSet<QRgb> across_colours = ColoursIn(across, inner);
            const QSet<QRgb> down_colours = ColoursIn(down, inner);
            if (c.sharp_across) {
                QVERIFY2(across_colours == kBlackAndWhite, c.name);
            } else {
                QVERIFY2(!across_colours.intersects(kBlackAndWhite), c.name);
            }
            if (c.sharp_down) {
                QVERIFY2(down_colours == kBlackAndWhite, c.name);
            } else {
                QVERIFY2(!down_colours.intersects(kBlackAndWhite), c.name);
            }
        }
        // Enlarged both ways, the middle of each picture pixel's share is that pixel.
        const QImage picture = Checkerboard(8, 8);
        const QImage scaled = ScaledPicture(picture, {245, 222});
        for (int sy = 0; sy < 8; ++sy) {
            for (int sx = 0; sx < 8; ++sx) {
                const int x = (2 * sx + 1) * 245 / 16;
                const int y = (2 * sy + 1) * 222 / 16;
                QVERIFY2(scaled.pixel(x, y) == picture.pixel(sx, sy),
                         qPrintable(QString("at %1,%2").arg(x).arg(y)));
            }
        }
    }

    // What the label draws: a small picture stretched over a scaled label by whole pixels, a
    // large one shrunk smoothly, a label at the picture's own size as it is.
    void theLabelDrawsSharpEnlargementsAndSmoothReductions() {
        struct Case {
            const char* name;
            QSize picture;
            bool scaled_contents;
            bool want_sharp;
        };
        const Case cases[] = {
            {"small picture, stretched", {8, 8}, true, true},
            {"large picture, shrunk", {490, 444}, true, false},
            {"own size", {8, 8}, false, true},
        };
        for (const Case& c : cases) {
            TPictureLabel label;
            label.setScaledContents(c.scaled_contents);
            label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label.resize(245, 222);
            const QImage picture = Checkerboard(c.picture.width(), c.picture.height());
            label.setPixmap(QPixmap::fromImage(picture));
            label.show();
            QVERIFY(QTest::qWaitForWindowExposed(&label));
            const QImage drawn = label.grab().toImage();
            const QRect area = c.scaled_contents ? QRect(5, 5, 235, 212) : QRect(0, 0, 8, 8);
            const QSet<QRgb> colours = ColoursIn(drawn, area);
            if (c.want_sharp) {
                QVERIFY2(colours == kBlackAndWhite, c.name);
            } else {
                QVERIFY2(!colours.intersects(kBlackAndWhite), c.name);
            }
            if (c.scaled_contents && c.want_sharp) {
                // The picture's top-left cell (black) covers the top-left 30 x 27 pixels, its
                // neighbour to the right (white) the next ones.
                QCOMPARE(ColoursIn(drawn, QRect(0, 0, 30, 27)), QSet<QRgb>{qRgb(0, 0, 0)});
                QCOMPARE(ColoursIn(drawn, QRect(31, 0, 29, 27)), QSet<QRgb>{qRgb(255, 255, 255)});
            }
            if (!c.scaled_contents) {
                QCOMPARE(drawn.pixel(0, 0) | 0xFF000000u, qRgb(0, 0, 0));
                QCOMPARE(drawn.pixel(1, 0) | 0xFF000000u, qRgb(255, 255, 255));
            }
        }
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::PictureLabelTest)
#include "PictureLabel_test.moc"
