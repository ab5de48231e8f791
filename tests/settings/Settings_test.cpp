/*
 * Checks how the program's settings are saved, read back and defaulted, and where plug-ins are
 * looked for. The tests work on real INI files under the folder named by XDG_CONFIG_HOME: they
 * save through the program and inspect the raw text, or write the text by hand and load it.
 * Plug-in lookups use temporary folders with dummy files, the global ProgramDir and the Path key
 * of the Susie file. The INI files are removed before each test, but ProgramDir stays as the last
 * test left it, so a lookup test has to set it before loading.
 */
#include "settings/Settings.h"
#include "support/TestData.h"
#include "support/gui/GuiTest.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>

namespace tessaly {
namespace {

// Read from the environment on each call. An unset variable gives an empty string, and the two
// paths below would then start at the root.
QString ConfigHome() {
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}
QString ProgramIni() {
    return ConfigHome() + "/Ondrik/Tessaly.ini";
}
QString SusieIni() {
    return ConfigHome() + "/Brannock/Susie.ini";
}

// A file that does not exist only makes QFile::remove return false, which is ignored, so this also
// works before anything was saved.
void RemoveAllSettings() {
    QFile::remove(ProgramIni());
    QFile::remove(SusieIni());
}

// Writes an INI file as another program (or an older version) would have left it. QSettings
// keeps a parsed copy of each file and rereads it only when its size or time changed, so every
// write here gets a different size.
void WriteIni(const QString& path, const QByteArray& text) {
    // Counts over all tests of the run. The first call pads with 100 letters and the second with
    // 200, so the same text written twice differs in size even within one tick of the file time.
    static int writes = 0;
    ++writes;
    // Opening a QFile does not create missing folders, and on a fresh configuration folder there
    // are none yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    // The padding has a group of its own, so it adds no key to the groups under test. The leading
    // newline ends the text's last line if that has no line end.
    file.write("\n[Padding]\nPad=" + QByteArray(writes * 100, 'x') + "\n");
}

// A missing file reads as empty, the same as an empty one.
QByteArray ReadIni(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

// The content is no loadable library, so the lookup tests can only pass if a plug-in is found by
// its path without being loaded.
void Touch(const std::filesystem::path& path) {
    std::ofstream(path) << "plug-in";
}

// ProgramDir is set in the form that ProgramFolder returns, with the slash at the end.
std::string WithSlash(const std::filesystem::path& folder) {
    return folder.string() + "/";
}

} // namespace

// Qt Test runs each private slot as a test of its own, apart from init, which it calls before
// every one of them. As the Q_OBJECT class stands in a .cpp file, the moc output has to be
// included at the end.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { RemoveAllSettings(); }

    void firstStartReadsDefaultsAndWritesNothing() {
        // Filled with other values first, so the checks show that loading overwrites both fields
        // even when nothing is stored.
        TRegSetUpInfo setup{"stale", "stale"};
        LoadSetUpInfo(setup);
        QCOMPARE(setup.InputFolder, std::string());
        QCOMPARE(QString::fromStdString(setup.OutputFolder), QDir::homePath());

        TRegAnimationInfo animation{1, 2, 3};
        LoadAnimationInfo(animation);
        QCOMPARE(animation.Width, 128);
        QCOMPARE(animation.Height, 128);
        QCOMPARE(animation.FrameRate, 10);

        // Comes after both loads: reading defaults must not create the file.
        QVERIFY(!QFile::exists(ProgramIni()));
    }

    void setupRoundTripsThroughTheIniFile() {
        test::TempDir input;
        test::TempDir output;
        SaveSetUpInfo({input.path().string(), output.path().string()});

        const QByteArray ini = ReadIni(ProgramIni());
        QVERIFY2(ini.contains("[Setup]"), ini.constData());
        // Searching the raw bytes works as long as the temporary folder's path has no character
        // that QSettings quotes or escapes.
        QVERIFY2(ini.contains("InputFolder=" + QByteArray::fromStdString(input.path().string())),
                 ini.constData());

        TRegSetUpInfo read;
        LoadSetUpInfo(read);
        QCOMPARE(read.InputFolder, input.path().string());
        QCOMPARE(read.OutputFolder, output.path().string());
    }

    // In QSettings' INI format a bare comma splits a value into a list and a bare semicolon starts
    // a comment, so these names survive only if they are quoted or escaped on saving. The folders
    // are created first because saving skips a folder that does not exist.
    void foldersWithJapaneseNamesAndCommasRoundTrip() {
        test::TempDir root;
        const std::filesystem::path input = root.path() / std::filesystem::u8path("展開元, 旧");
        const std::filesystem::path output = root.path() / std::filesystem::u8path("展開先;=%");
        std::filesystem::create_directory(input);
        std::filesystem::create_directory(output);
        SaveSetUpInfo({input.string(), output.string()});
        TRegSetUpInfo read;
        LoadSetUpInfo(read);
        QCOMPARE(read.InputFolder, input.string());
        QCOMPARE(read.OutputFolder, output.string());
    }

    // Folders whose names are no UTF-8 (code-page-932 bytes, a stray byte) are kept by their
    // bytes; the text key keeps a readable form; a later UTF-8 folder drops the bytes again;
    // bytes that no longer go with the text key (an older program wrote another folder) are
    // left unused.
    void foldersWithRawNamesKeepTheirBytes() {
        test::TempDir root;
        const std::string base = root.path().string();
        // Bytes such as 0x83 cannot start a UTF-8 character, while 0x51 and 0x5B are plain "Q" and
        // "[". A conversion to QString puts replacement characters for the invalid bytes, so the
        // name cannot be rebuilt from the text alone.
        const std::string game = base + "/\x83\x51\x81\x5B\x83\x80"; // ゲーム in Shift-JIS
        // The "n" is no hexadecimal digit, so the escape ends after FF.
        const std::string stray = base + "/bad\xFFname,%";
        std::filesystem::create_directory(game);
        std::filesystem::create_directory(stray);
        SaveSetUpInfo({game, stray});
        TRegSetUpInfo read;
        LoadSetUpInfo(read);
        QVERIFY(read.InputFolder == game);
        QVERIFY(read.OutputFolder == stray);
        const QByteArray ini = ReadIni(ProgramIni());
        QVERIFY2(ini.contains("InputFolderBytes="), ini.constData());
        QVERIFY2(ini.contains("OutputFolderBytes="), ini.constData());

        struct Case {
            const char* name;
            QByteArray ini_text; // replaces the InputFolder line; empty: the program saves
            std::string want_input;
        };
        // In the first case the text names base while the stored bytes still spell game; they
        // disagree, so the text wins. In the second the line holds the same readable form that
        // game converts to, replacement characters included, so the bytes still belong to it and
        // game comes back exactly.
        const Case cases[] = {
            {"an older program wrote another folder",
             "InputFolder=" + QByteArray::fromStdString(base), base},
            {"an older program wrote the same text again",
             "InputFolder=" + QString::fromUtf8(game).toUtf8(), game},
        };
        for (const Case& c : cases) {
            // Saved anew for each case, so the line edited in the last round does not carry over.
            SaveSetUpInfo({game, stray});
            QByteArray text = ReadIni(ProgramIni());
            // The equals sign keeps this from matching InputFolderBytes, whose line must stay as
            // it was saved.
            const qsizetype start = text.indexOf("InputFolder=");
            const qsizetype end = text.indexOf('\n', start);
            text.replace(start, end - start, c.ini_text);
            WriteIni(ProgramIni(), text);
            TRegSetUpInfo again;
            LoadSetUpInfo(again);
            QVERIFY2(again.InputFolder == c.want_input, c.name);
            // Only the input line was edited, so the output folder must still come from its bytes.
            QVERIFY2(again.OutputFolder == stray, c.name);
        }

        SaveSetUpInfo({base, base});
        // Matches the byte keys of both folders. The load below then shows that the plain text
        // alone is enough.
        QVERIFY(!ReadIni(ProgramIni()).contains("FolderBytes"));
        TRegSetUpInfo plain;
        LoadSetUpInfo(plain);
        QCOMPARE(plain.InputFolder, base);
        QCOMPARE(plain.OutputFolder, base);
    }

    // QSettings reads an unquoted value with a comma as a list, here the two parts around
    // "Susie,plug-ins". The plug-in is found only if they are joined again with the comma. The
    // program's folder is left empty, so the Susie folder is the only place that can supply it.
    void handWrittenSusieFolderWithACommaIsOneFolder() {
        test::TempDir root;
        const std::filesystem::path susie = root.path() / "Susie,plug-ins";
        std::filesystem::create_directory(susie);
        Touch(susie / kVspPluginName);
        WriteIni(SusieIni(), "[Plug-in]\nPath=" + QByteArray::fromStdString(susie.string()) + "\n");
        test::TempDir program;
        ProgramDir = WithSlash(program.path());
        TRegPluginInfo found;
        LoadPluginInfo(found);
        QCOMPARE(found.VspPlugin, (susie / kVspPluginName).string());
        QCOMPARE(found.PmsPlugin, std::string());
    }

    void saveWritesOnlyFoldersThatExist() {
        test::TempDir kept;
        test::TempDir replacement;
        SaveSetUpInfo({kept.path().string(), kept.path().string()});

        struct Case {
            const char* name;
            std::string input;
            std::string output;
            std::string want_input;
            std::string want_output;
        };
        const std::string gone = (kept.path() / "no-such-folder").string();
        const std::string file = (kept.path() / "a-file").string();
        Touch(file);
        // The cases run in order on one file, and each starts from what the last one left. The
        // first keeps kept for both; the second skips the empty input but stores replacement as
        // output; the third changes nothing, so that mix must still be there; the fourth swaps the
        // two.
        const Case cases[] = {
            {"both missing", gone, gone, kept.path().string(), kept.path().string()},
            {"input empty (no file-system place)", "", replacement.path().string(),
             kept.path().string(), replacement.path().string()},
            {"a file is no folder", file, file, kept.path().string(), replacement.path().string()},
            {"both exist", replacement.path().string(), kept.path().string(),
             replacement.path().string(), kept.path().string()},
        };
        for (const Case& c : cases) {
            SaveSetUpInfo({c.input, c.output});
            TRegSetUpInfo read;
            LoadSetUpInfo(read);
            QVERIFY2(read.InputFolder == c.want_input, c.name);
            QVERIFY2(read.OutputFolder == c.want_output, c.name);
        }
    }

    // A key that is present but empty counts like a missing one: the input folder stays empty and
    // the output folder becomes the home folder.
    void emptyStoredFoldersReadAsDefaults() {
        WriteIni(ProgramIni(), "[Setup]\nInputFolder=\nOutputFolder=\n");
        TRegSetUpInfo read{"x", "x"};
        LoadSetUpInfo(read);
        QCOMPARE(read.InputFolder, std::string());
        QCOMPARE(QString::fromStdString(read.OutputFolder), QDir::homePath());
    }

    void animationRoundTripsAsDecimalText() {
        SaveAnimationInfo({96, 48, 20});
        const QByteArray ini = ReadIni(ProgramIni());
        QVERIFY2(ini.contains("[Animation]"), ini.constData());
        QVERIFY2(ini.contains("Width=96"), ini.constData());
        QVERIFY2(ini.contains("Height=48"), ini.constData());
        QVERIFY2(ini.contains("FrameRate=20"), ini.constData());

        TRegAnimationInfo read;
        LoadAnimationInfo(read);
        QCOMPARE(read.Width, 96);
        QCOMPARE(read.Height, 48);
        QCOMPARE(read.FrameRate, 20);
    }

    void storedAnimationTextsReadAsNumbersOrDefaults() {
        struct Case {
            const char* stored; // the Width line's value as it stands in the file
            std::int32_t want;
        };
        // The whole text has to be a decimal number that fits 32 bits: 2147483647 is the largest
        // one taken, and one more gives the default of 128, as do trailing letters, hexadecimal
        // and fractions. Zero and negative numbers are passed on unchanged.
        const Case cases[] = {
            {"96", 96},          {"-5", -5},           {"0", 0},
            {"", 128},           {"abc", 128},         {"12px", 128},
            {"0x40", 128},       {"1.5", 128},         {"2147483647", 2147483647},
            {"2147483648", 128}, {"99999999999", 128},
        };
        for (const Case& c : cases) {
            // Height and FrameRate stay the same in every case, to show that one unreadable value
            // does not disturb its neighbours.
            WriteIni(ProgramIni(), QByteArray("[Animation]\nWidth=") + c.stored +
                                       "\nHeight=64\nFrameRate=nope\n");
            TRegAnimationInfo read;
            LoadAnimationInfo(read);
            QVERIFY2(read.Width == c.want, c.stored);
            QCOMPARE(read.Height, 64);
            QCOMPARE(read.FrameRate, 10);
        }
    }

    // Both groups share one file, so saving one must not rewrite the file without the other.
    void saveAnimationKeepsTheSetupGroup() {
        test::TempDir folder;
        SaveSetUpInfo({folder.path().string(), folder.path().string()});
        SaveAnimationInfo({1, 2, 3});
        TRegSetUpInfo read;
        LoadSetUpInfo(read);
        QCOMPARE(read.InputFolder, folder.path().string());
    }

    void pluginsAreFoundEachOnItsOwnProgramFolderFirst() {
        // Where each plug-in lies: beside the program, in the installed plug-in folder
        // (../lib/tessaly/plugins/ from the program's folder), in the Susie folder.
        struct Places {
            bool program;
            bool installed;
            bool susie;
        };
        struct Case {
            const char* name;
            Places pms;
            Places vsp;
            Places qnt;
            const char* want_pms; // "program", "installed", "susie" or ""
            const char* want_vsp;
            const char* want_qnt;
        };
        // Each plug-in is searched for on its own, in the order program, installed, Susie. In
        // "beside the program before installed", vsp is missing only beside the program, so it
        // comes from the installed folder while the other two come from the program's.
        const Case cases[] = {
            {"all in both places",
             {true, false, true},
             {true, false, true},
             {true, false, true},
             "program",
             "program",
             "program"},
            {"all in every place",
             {true, true, true},
             {true, true, true},
             {true, true, true},
             "program",
             "program",
             "program"},
            {"pms from susie, vsp beside the program, qnt installed",
             {false, false, true},
             {true, false, false},
             {false, true, false},
             "susie",
             "program",
             "installed"},
            {"pms beside the program, vsp from susie, qnt nowhere",
             {true, false, false},
             {false, false, true},
             {false, false, false},
             "program",
             "susie",
             ""},
            {"only in susie",
             {false, false, true},
             {false, false, true},
             {false, false, true},
             "susie",
             "susie",
             "susie"},
            {"installed before susie",
             {false, true, true},
             {false, true, false},
             {false, true, true},
             "installed",
             "installed",
             "installed"},
            {"beside the program before installed",
             {true, true, false},
             {false, true, true},
             {true, true, true},
             "program",
             "installed",
             "program"},
            {"only qnt, from susie",
             {false, false, false},
             {false, false, false},
             {false, false, true},
             "",
             "",
             "susie"},
            {"nowhere",
             {false, false, false},
             {false, false, false},
             {false, false, false},
             "",
             "",
             ""},
        };
        for (const Case& c : cases) {
            test::TempDir root;
            const std::filesystem::path program = root.path() / "bin";
            // Seen from bin, this is ../lib/tessaly/plugins, so both folders need the common root.
            const std::filesystem::path installed = root.path() / "lib" / "tessaly" / "plugins";
            std::filesystem::create_directories(program);
            std::filesystem::create_directories(installed);
            test::TempDir susie;
            for (const auto& [places, name] :
                 {std::pair{c.pms, kPmsPluginName}, std::pair{c.vsp, kVspPluginName},
                  std::pair{c.qnt, kQntPluginName}}) {
                if (places.program) {
                    Touch(program / name);
                }
                if (places.installed) {
                    Touch(installed / name);
                }
                if (places.susie) {
                    Touch(susie.path() / name);
                }
            }
            WriteIni(SusieIni(),
                     "[Plug-in]\nPath=" + QByteArray::fromStdString(susie.path().string()) + "\n");
            ProgramDir = WithSlash(program);

            const auto want = [&](const char* place, const char* name) -> std::string {
                if (std::string(place) == "program") {
                    return (program / name).string();
                }
                if (std::string(place) == "installed") {
                    return (installed / name).string();
                }
                if (std::string(place) == "susie") {
                    return (susie.path() / name).string();
                }
                return {};
            };
            // The old values must be replaced even for a plug-in found nowhere, which has to read
            // as empty.
            TRegPluginInfo found{"old", "old", "old"};
            LoadPluginInfo(found);
            QVERIFY2(found.PmsPlugin == want(c.want_pms, kPmsPluginName), c.name);
            QVERIFY2(found.VspPlugin == want(c.want_vsp, kVspPluginName), c.name);
            QVERIFY2(found.QntPlugin == want(c.want_qnt, kQntPluginName), c.name);
        }
    }

    // A folder of the right name must not end the search: the lookup has to pass over it and go on
    // to the real file in the Susie folder.
    void aFolderNamedLikeAPluginIsNoPlugin() {
        test::TempDir program;
        test::TempDir susie;
        std::filesystem::create_directory(program.path() / kPmsPluginName);
        Touch(susie.path() / kPmsPluginName);
        WriteIni(SusieIni(),
                 "[Plug-in]\nPath=" + QByteArray::fromStdString(susie.path().string()) + "\n");
        ProgramDir = WithSlash(program.path());
        TRegPluginInfo found;
        LoadPluginInfo(found);
        QCOMPARE(found.PmsPlugin, (susie.path() / kPmsPluginName).string());
        QCOMPARE(found.VspPlugin, std::string());
    }

    void withoutSusieKeyTheSecondPlaceIsTheRoot() {
        // With no Path key the empty folder name plus a slash gives "/", so a plug-in really lying
        // there would be found and break the expectation of an empty result.
        if (QFile::exists(QString("/") + kPmsPluginName)) {
            QSKIP("a plug-in lies in / on this machine");
        }
        test::TempDir program;
        Touch(program.path() / kVspPluginName);
        ProgramDir = WithSlash(program.path());
        // A plug-in in the working folder must not be picked up through the empty folder name.
        test::TempDir working;
        Touch(working.path() / kPmsPluginName);
        Touch(working.path() / kQntPluginName);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(working.path().string()));

        TRegPluginInfo found{"old", "old", "old"};
        LoadPluginInfo(found);
        // Set back before the checks, because a failing QCOMPARE leaves the test at once and later
        // tests would then run in a deleted folder.
        QDir::setCurrent(previous);
        QCOMPARE(found.PmsPlugin, std::string());
        QCOMPARE(found.VspPlugin, (program.path() / kVspPluginName).string());
        QCOMPARE(found.QntPlugin, std::string());

        // Nor through an unset program folder.
        ProgramDir.clear();
        QDir::setCurrent(QString::fromStdString(working.path().string()));
        LoadPluginInfo(found);
        QDir::setCurrent(previous);
        QCOMPARE(found.PmsPlugin, std::string());
        QCOMPARE(found.QntPlugin, std::string());
    }

    void programFolderEndsInASlash() {
        const std::string folder = ProgramFolder();
        QVERIFY(!folder.empty());
        QCOMPARE(folder.back(), '/');
        QCOMPARE(QString::fromStdString(folder),
                 QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::SettingsTest)
#include "Settings_test.moc"
