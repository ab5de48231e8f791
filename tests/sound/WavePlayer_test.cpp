/*
 * Checks that sounds are played in full, refused when unusable, picked by file extension and
 * stopped by Escape. SDL's disk audio driver writes the output to a file instead of a sound card,
 * and the tests compare that file with the samples of the WAV they handed over. The driver and its
 * pace are chosen through environment variables, which have to be set before the call that plays.
 */
#include "archive/ArchiveReader.h"
#include "sound/WavePlayer.h"
#include "support/ArchiveBuilder.h"
#include "support/TestData.h"
#include "support/gui/GuiTest.h"
#include "support/gui/WaveFiles.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace tessaly {
namespace {

// A square wave that switches every 8 samples, with a small ripple on top. Sample 0 is 68 and
// sample 8 is 189; the values stay within 68 to 194, so none wraps around in its byte.
std::vector<std::uint8_t> Tone(std::size_t count) {
    std::vector<std::uint8_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::uint8_t>(128 + ((i / 8) % 2 ? 60 : -60) + i % 7);
    }
    return samples;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Restores an environment variable when it goes away.
class ScopedEnv {
public:
    // Keeps the pointer, not a copy of the name, so the name has to outlive the object; the tests
    // pass string literals.
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() { qputenv(name_, old_); }

private:
    const char* name_;
    QByteArray old_;
};

} // namespace

class WavePlayerTest : public QObject {
    Q_OBJECT

private slots:
    void samplesReachTheDevice() {
        test::TempDir folder;
        struct Case {
            const char* name;
            std::vector<std::uint8_t> wav;
        };
        const std::vector<std::uint8_t> fixture = [] {
            TUnAld archive(test::FixturePath("archives/FIXA.ALD"));
            archive.SelectEntry(13); // CHIRP16.WAV
            return archive.ReadEntry();
        }();
        const Case cases[] = {
            {"8-bit mono, made here", test::MakeWav(8000, 8, 1, Tone(3000))},
            {"16-bit fixture", fixture},
        };
        for (const Case& c : cases) {
            const auto file = test::UseDiskAudioFile(folder.path());
            QVERIFY2(PlayWaveData(c.wav), c.name);
            // Reading at once is enough only because PlayWaveData returns after the sound has been
            // played.
            const auto played = test::ReadFileBytes(file);
            const auto samples = test::WavSamples(c.wav);
            QVERIFY2(!samples.empty(), c.name);
            QVERIFY2(test::PlayedInFull(played, samples), c.name);
        }
    }

    void refusals() {
        test::TempDir folder;
        test::UseDiskAudioFile(folder.path());
        struct Case {
            const char* name;
            std::vector<std::uint8_t> data;
        };
        // In the usual WAV layout the format chunk's body starts at byte 20 and is 16 bytes long,
        // so a cut at 30 leaves 10 of them.
        const Case cases[] = {
            {"empty", {}},
            {"no WAV", std::vector<std::uint8_t>(100, 0x41)},
            {"cut in the format chunk", Cut(test::MakeWav(8000, 8, 1, Tone(10)), 30)},
        };
        for (const Case& c : cases) {
            QVERIFY2(!PlayWaveData(c.data), c.name);
        }
        // The sound itself is valid here, so the refusal has to come from opening the device.
        const ScopedEnv no_device("SDL_AUDIODRIVER", "no-such-driver");
        QVERIFY(!PlayWaveData(test::MakeWav(8000, 8, 1, Tone(100))));
    }

    void onlyWaveEntriesPlay() {
        test::TempDir folder;
        test::UseDiskAudioFile(folder.path());
        // All four entries hold the same playable sound, so only the name can make the difference.
        const auto wav = test::MakeWav(8000, 8, 1, Tone(500));
        test::WriteFileBytes(
            folder.path() / "S.ALD",
            test::BuildAld({{"A.PMS", wav}, {"B.WAV", wav}, {"C.wav", wav}, {"D.wave", wav}}));
        TUnAld archive(folder.path() / "S.ALD");
        // The extension counts in any case, and only it.
        const bool want[] = {false, true, true, false};
        for (int k = 1; k <= 4; ++k) {
            archive.SelectEntry(k);
            QCOMPARE(PlayWave(archive), want[k - 1]);
        }
    }

    void escapeStopsALongSoundAndOtherInputIsBlocked() {
        test::TempDir folder;
        const auto file = test::UseDiskAudioFile(folder.path());
        // Two minutes, played at the pace of the sound.
        const ScopedEnv pace("SDL_DISKAUDIODELAY", "20");
        const auto wav = test::MakeWav(8000, 8, 1, Tone(8000 * 120));
        QWidget window;
        QPushButton button("x", &window);
        window.show();
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&] { ++clicks; });
        // PlayWaveData does not return until the sound ends, so the input is queued beforehand and
        // arrives while it runs: the click first, then Escape.
        QTimer::singleShot(60, [&] { QTest::mouseClick(&button, Qt::LeftButton); });
        QTimer::singleShot(150, [&] { QTest::keyClick(&window, Qt::Key_Escape); });
        QElapsedTimer timer;
        timer.start();
        // A sound stopped by the user still counts as played.
        QVERIFY(PlayWaveData(wav));
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(clicks, 0);
        // The sound has 960,000 one-byte samples, so fewer than 240,000 may have been written.
        QVERIFY(test::ReadFileBytes(file).size() < test::WavSamples(wav).size() / 4);
        // Input reaches the window again afterwards.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::WavePlayerTest)
#include "WavePlayer_test.moc"
