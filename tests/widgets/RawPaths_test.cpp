/*
 * Checks the helpers that hold file paths as raw bytes and the readable text made from them.
 * Tables of cases and direct calls cover turning names into text, joining and tidying paths as
 * bytes, and carrying those bytes through std::filesystem and URLs without loss. The tests share
 * no state and create no files.
 */
#include "support/gui/GuiTest.h"
#include "support/gui/RawNames.h"
#include "widgets/RawPaths.h"

#include <QUrl>

namespace tessaly {

using test::Sjis;

class RawPathsTest : public QObject {
    Q_OBJECT

private slots:
    void nameTexts() {
        struct Case {
            const char* name;
            QByteArray raw;
            QString want;
        };
        // The rows fix an order: valid UTF-8 first, then code page 932, and %XX for the bytes that
        // do not fit. A percent sign is escaped only beside such a byte, so "100%\xFF" gives
        // "100%25%FF" while "100%.txt" stays as it is.
        const Case cases[] = {
            {"plain", "CG.ALD", "CG.ALD"},
            {"UTF-8 first", "ゲーム", "ゲーム"},
            {"empty", "", ""},
            {"code page 932", Sjis("ゲーム"), "ゲーム"},
            {"code page 932 with half-width kana", Sjis("ｱｲｳ画像.ALD"), "ｱｲｳ画像.ALD"},
            {"a byte no code page converts", test::kBadName, "bad%FFname"},
            {"a percent sign among bad bytes", "100%\xFF", "100%25%FF"},
            {"UTF-8 with one stray byte keeps its UTF-8", "日本\xFF.txt", "日本%FF.txt"},
            {"code page 932 with one stray byte keeps its code page", Sjis("ゲーム") + "\xFF",
             "ゲーム%FF"},
            {"a lead byte at the end", "A\x83", "A%83"},
            {"a percent sign in a valid name stays", "100%.txt", "100%.txt"},
        };
        for (const Case& c : cases) {
            QVERIFY2(NameText(c.raw) == c.want,
                     qPrintable(QString(c.name) + ": " + NameText(c.raw)));
        }
        // The fixtures are what they claim to be.
        QVERIFY(!IsUtf8(Sjis("ゲーム")));
        QVERIFY(!IsUtf8(test::kBadName));
        QVERIFY(IsUtf8("ゲーム"));
        // Overlong forms and encoded surrogates are no UTF-8.
        QVERIFY(!IsUtf8("\xC0\xAF"));
        // Read loosely, C0 AF above would give a slash and these three bytes U+D800.
        QVERIFY(!IsUtf8("\xED\xA0\x80"));
    }

    void pathTexts() {
        QCOMPARE(PathText("/"), QString("/"));
        QCOMPARE(PathText("/tmp/日本"), QString("/tmp/日本"));
        QCOMPARE(PathText("/tmp/" + Sjis("ゲーム") + "/" + test::kBadName + "/"),
                 QString("/tmp/ゲーム/bad%FFname/"));
    }

    void cleanPaths() {
        struct Case {
            QByteArray path;
            QByteArray want;
        };
        // ".." at the root stays at the root, and an empty result is the answer for a path that is
        // not absolute.
        const Case cases[] = {
            {"/", "/"},           {"//", "/"},
            {"/a/./b//", "/a/b"}, {"/a/b/../c", "/a/c"},
            {"/..", "/"},         {"/a/" + test::kBadName + "/.", "/a/" + test::kBadName},
            {"relative", ""},     {"", ""},
        };
        for (const Case& c : cases) {
            QCOMPARE(CleanRawPath(c.path), c.want);
        }
        QCOMPARE(JoinRawPath("/", "a"), QByteArray("/a"));
        QCOMPARE(JoinRawPath("/x", test::kBadName), QByteArray("/x/bad\xFFname"));
        QCOMPARE(JoinRawPath("/x/", "a"), QByteArray("/x/a"));
        QCOMPARE(RawFileName("/x/" + Sjis("画像")), Sjis("画像"));
        QCOMPARE(RawFileName("/"), QByteArray());
    }

    void pathsKeepTheirBytes() {
        const QByteArray raw = "/tmp/" + Sjis("画像") + "/" + test::kBadName;
        const std::filesystem::path path = FsPathOf(raw);
        QCOMPARE(QByteArray::fromStdString(path.native()), raw);
        QCOMPARE(RawPathOf(path), raw);
        QCOMPARE(RawPathOf(QString("/tmp/日本")), QByteArray("/tmp/日本"));

        // A URL carries the bytes, percent-encoded; a UTF-8 path gives the usual local URL.
        QCOMPARE(UrlOfRawPath("/tmp/日本"), QUrl::fromLocalFile("/tmp/日本"));
        const QUrl url = UrlOfRawPath(raw);
        QVERIFY(url.isValid());
        QCOMPARE(url.scheme(), QString("file"));
        // Without "file:" the URL still has the "//" of its empty host, so "/tmp/x" appears as
        // "///tmp/x". The encoded form is compared because only there do bytes that are not UTF-8
        // survive.
        QCOMPARE(QByteArray::fromPercentEncoding(url.toEncoded(QUrl::RemoveScheme)), "//" + raw);
    }

    void plainNames() {
        for (const char* name : {"a", "名前", "..a", ".hidden"}) {
            QVERIFY2(IsPlainName(name), name);
        }
        // Only the exact names "." and ".." are refused; a leading dot alone, as in "..a", is
        // fine.
        for (const char* name : {"", ".", "..", "a/b", "/"}) {
            QVERIFY2(!IsPlainName(name), name);
        }
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::RawPathsTest)
#include "RawPaths_test.moc"
