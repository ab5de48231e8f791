// The animation window on real archives: the fixtures' sheets and runs of FIXA.ALD, decoded by
// the archive reader with the project's plug-ins from the build's bin folder, and a small
// archive packed here with pictures the fixtures lack (640 × 480, 400 wide).
#include "app/Translations.h"
#include "archive/ArchiveReader.h"
#include "picture/PictureDecoder.h"
#include "picture/pms/Pms16Encoder.h"
#include "picture/pms/PmsEncoder.h"
#include "picture/qnt/QntEncoder.h"
#include "settings/Settings.h"
#include "support/ArchiveBuilder.h"
#include "support/FixtureManifest.h"
#include "support/ImageFiles.h"
#include "support/MediaProbe.h"
#include "support/TestData.h"
#include "support/TestPictures.h"
#include "support/gui/GuiTest.h"
#include "support/gui/MainWindowHarness.h"
#include "support/gui/RecordingDialogs.h"
#include "ui_AnimationWindow.h"
#include "ui_MainWindow.h"
#include "windows/AnimationWindow.h"
#include "windows/MainWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using test::RecordingDialogs;

// Doubles as the key under which the manifest is asked for the expected data of an entry, so the
// path and the manifest must spell it alike.
const char kFixa[] = "archives/FIXA.ALD";
// Entries of FIXA.ALD.
constexpr int kCells96 = 6;   // VSP, 96 × 48, 3 × 2 cells of 32 × 24
// Entry numbers count from one, as PrepareForImage takes them. Runs and the main window's list use
// positions from zero, so this entry is on line kGrid160 - 1.
constexpr int kGrid160 = 7;   // PMS, 160 × 90, 4 × 3 cells of 40 × 30
// Entries 8, 9 and 10 follow one another, which AnimRun and the tests rely on when they add to
// this number.
constexpr int kAnim1 = 8;     // ANIM1..3.PMS: 32 × 32 each
// As wide as the ANIM pictures and 8 pixels taller, so a run that mixes them differs in the height
// alone.
constexpr int kAnimTall = 11; // 32 × 40
constexpr int kBeep = 12;     // a WAV

// Entries of the archive packed by the test.
constexpr int kBig640 = 1;  // PMS, 640 × 480
// Wider than the 292 pixels that fit the window's 300-pixel floor with the margin of 8, so as one
// whole frame it widens the window.
constexpr int kWide400 = 2; // PMS, 400 × 40

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The item texts in list order, which lets a case compare the whole offer at once, its order
// included.
QStringList Items(const QComboBox& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.itemText(i);
    return items;
}

// Hashes the picture as RGBA bytes, the form in which the manifest keeps its expected hashes
// (rgba_sha256).
std::string RgbaHash(const Bitmap& bitmap) {
    return test::Sha256Hex(test::BitmapRgba(bitmap));
}

fs::path Fixa() {
    return test::FixturePath(kFixa);
}

// The list positions of ANIM1.PMS and the pictures of its size after it, `count` in all.
QStringList AnimRun(int count) {
    QStringList run;
    // AnimRun(3) is 7, 8, 9: positions count from zero, so they stand for the entries 8 to 10.
    for (int k = 0; k < count; ++k)
        run << QString::number(kAnim1 - 1 + k);
    return run;
}

// A form reads these settings while it is constructed, so a call made after that does not reach
// the form that already exists.
void StoreAnimationInfo(int width, int height, int rate) {
    TRegAnimationInfo info;
    info.Width = width;
    info.Height = height;
    info.FrameRate = rate;
    SaveAnimationInfo(info);
}

// Counts the showings of a window and closes it again as soon as it is up.
class ShowWatcher : public QObject {
public:
    // Keeps a reference to the window and an event filter on it, so the watcher must be destroyed
    // first; the tests declare it after the form for that.
    explicit ShowWatcher(QDialog& window) : window_(window) { window.installEventFilter(this); }
    ~ShowWatcher() override { window_.removeEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            ++shows;
            // Deferred to the event loop, as the window is still in the middle of being shown
            // here. With the window as context, the timer is dropped if the window goes first.
            QTimer::singleShot(0, &window_, [this] { window_.close(); });
        }
        // The event is watched, not consumed: true would keep the window from handling its own
        // showing.
        return false;
    }

private:
    QDialog& window_;
};

// How a test's window is set up: the cell size and rate stored before it is made (it reads them
// then), the archive opened, and the window prepared with one entry cut into cells (`sheet`) or
// with a run of list positions (`run`), and shown when asked.
struct WindowSetUp {
    // Tests name just the fields that differ from these defaults, in the order declared here, as
    // designated initializers demand. The defaults equal what init() stores.
    int cell_width = 128;
    int cell_height = 128;
    int rate = 10;
    fs::path archive = {}; // none opened when empty
    int sheet = 0;         // 0: none cut
    QStringList run = {};  // empty: none taken
    bool show = false;
};

// The window of one test, set up as above, every message and save dialog of it recorded from
// the start. `ready` tells whether the preparing (and the showing) went through.
class TestWindow {
public:
    // The form exists before this body runs. The conditions below do the preparing themselves: the
    // sheet, then the run, then the showing. The first that fails ends the chain, so the failure
    // text names the earliest cause.
    explicit TestWindow(const WindowSetUp& set_up) : made_(Made(set_up)) {
        if (set_up.sheet != 0 && !made_->PrepareForImage(set_up.sheet)) {
            failure = "the sheet was not cut";
        } else if (!set_up.run.isEmpty() && !made_->PrepareForImages(set_up.run)) {
            failure = "the run was not taken";
        } else if (set_up.show) {
            // Shown without a modal loop, so the test goes on and can drive the window itself.
            made_->show();
            if (!QTest::qWaitForWindowActive(made_.get()))
                failure = "the window did not come up";
        }
        // Also true when neither a sheet, a run nor a showing was asked for.
        ready = failure == nullptr;
    }
    // Takes down a window that still plays as well, which would refuse a close request.
    ~TestWindow() { made_->hide(); }

    // The window, its controls and the dialogs' record, to be bound by name:
    //     auto [form, ui, dialogs] = window.Parts();
    struct PartsOf {
        // References into the TestWindow, valid as long as it lives, so the names bound to them
        // must not outlast it.
        TAnimationForm& form;
        Ui::TAnimationForm& ui;
        RecordingDialogs& dialogs;
    };
    PartsOf Parts() { return {*made_, made_->Controls(), dialogs_}; }

    bool ready = false;
    const char* failure = nullptr;

private:
    // Static, because it runs while the members are still being made. The settings are saved and
    // the archive is opened before the form exists, since the form reads the settings as it is
    // built. Archive is a global and stays open after the window is gone, until cleanup() resets
    // it.
    static std::unique_ptr<TAnimationForm> Made(const WindowSetUp& set_up) {
        TRegAnimationInfo info;
        info.Width = set_up.cell_width;
        info.Height = set_up.cell_height;
        info.FrameRate = set_up.rate;
        SaveAnimationInfo(info);
        if (!set_up.archive.empty())
            Archive = std::make_unique<TUnAld>(set_up.archive);
        return std::make_unique<TAnimationForm>();
    }

    RecordingDialogs dialogs_;
    // The order of these three members matters: the recorder and its seam are made before the
    // form, so a message from the form's constructor is caught too, and they are destroyed after
    // it.
    ScopedDialogSeam seam_{dialogs_};
    std::unique_ptr<TAnimationForm> made_;
};

// Points a window global (AnimationForm, MainForm) at a window while this lives.
template <typename Window> struct WindowGlobal {
    WindowGlobal(Window*& global, Window& window) : global_(global) { global_ = &window; }
    // Sets null and not the earlier value, so guards for the same global must not be nested.
    ~WindowGlobal() { global_ = nullptr; }
    Window*& global_;
};

} // namespace

// Follows the window from an archive entry to a saved file: cutting or collecting frames, playing,
// settings and saving. The slots share process-wide state: Archive, PluginInfo, SetUpInfo and the
// stored animation settings. initTestCase sets plug-in paths and packs an archive once; init puts
// the settings and the output folder back before each slot, and cleanup drops the archive after
// it.
class AnimatinTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempDir> folder_;
    // Lies inside folder_, so the file exists only as long as that folder does.
    fs::path packed_;

private slots:
    void initTestCase() {
        // VSP and PMS entries are decoded through these plug-ins. A check that fails in
        // initTestCase keeps Qt Test from running the test slots at all, instead of letting them
        // fail one by one.
        PluginInfo.VspPlugin = (test::BinDir() / kVspPluginName).string();
        PluginInfo.PmsPlugin = (test::BinDir() / kPmsPluginName).string();
        QVERIFY(fs::exists(PluginInfo.VspPlugin));

        folder_ = std::make_unique<test::TempDir>();
        packed_ = folder_->path() / "PACKED.ALD";
        // One palette index per block of 16 x 16 pixels, from 0 at the top left to 39 + 29 = 68 at
        // the bottom right.
        const Bitmap big = test::Draw8(640, 480, [](int x, int y) {
            return static_cast<std::uint8_t>((x / 16 + y / 16) % 256);
        });
        const Bitmap wide = test::Draw8(
            400, 40, [](int x, int y) { return static_cast<std::uint8_t>((x + y) % 256); });
        // The order gives the entry numbers: the first is kBig640 and the second kWide400. The
        // text file is a third entry that is no picture.
        test::WriteFileBytes(packed_, test::BuildAld({{"BIG640.PMS", EncodePms(big)},
                                                      {"WIDE400.PMS", EncodePms(wide)},
                                                      {"NOTE.TXT", {'h', 'i'}}}));
    }

    void init() {
        // Tests store other settings when they make or close windows, and this keeps them from
        // reaching the next test.
        StoreAnimationInfo(128, 128, 10);
        SetUpInfo.OutputFolder.clear();
    }

    // Runs after a failed slot too, so no test starts with the archive of the one before.
    void cleanup() { Archive.reset(); }

    // The design's places, captions and fonts, control by control.
    void designPlacesAndCaptions() {
        TAnimationForm form;
        Ui::TAnimationForm& ui = form.Controls();
        struct Case {
            QWidget* widget;
            QPoint place;
            int width;           // 0: no width in the design
            const char* caption; // nullptr: none
        };
        // Places are relative to the parent widget, so controls of different panels can have
        // nearly the same numbers here without touching on the screen.
        const Case cases[] = {
            {ui.StartBtn, {16, 8}, 25, nullptr},
            {ui.StepBtn, {41, 8}, 25, nullptr},
            {ui.StopBtn, {66, 8}, 25, nullptr},
            {ui.AVISaveBtn, {96, 8}, 60, "AVI保存"},
            {ui.BMPSaveBtn, {160, 8}, 60, "BMP保存"},
            {ui.CloseBtn, {224, 8}, 57, "閉じる"},
            {ui.SelectWidthLabel, {8, 11}, 0, "幅"},
            {ui.SelectHeightLabel, {80, 11}, 0, "高さ"},
            {ui.FrameRateLabel, {168, 11}, 0, "FrameRate(/s)"},
            {ui.TopFrameLbl, {8, 35}, 0, "先頭フレーム"},
            {ui.Label2, {160, 35}, 0, "最終フレーム"},
            {ui.SelectWidthList, {24, 8}, 49, nullptr},
            {ui.SelectHeightList, {104, 8}, 49, nullptr},
            {ui.FrameRateEdit, {248, 8}, 0, nullptr},
            {ui.TopFrameEdit, {80, 32}, 49, nullptr},
            {ui.LastFrameEdit, {232, 32}, 49, nullptr},
            {ui.ProcessLbl1, {8, 2}, 22, "1"},
            {ui.ProcessLbl2, {32, 2}, 49, "/100"},
        };
        for (const Case& c : cases) {
            const QString name = c.widget->objectName();
            QVERIFY2(c.widget->pos() == c.place, qPrintable(name));
            QVERIFY2(c.width == 0 || c.widget->width() == c.width, qPrintable(name));
            if (c.caption == nullptr) {
                continue;
            }
            QVERIFY2(test::CaptionOf(c.widget) == U(c.caption), qPrintable(name));
        }
        QVERIFY(ui.SelectWidthList->isEditable());
        QVERIFY(ui.SelectHeightList->isEditable());
        // Frame numbers are shown from one, while the box counts its frames from zero.
        QCOMPARE(ui.TopFrameEdit->minimum(), 1);
        QCOMPARE(ui.LastFrameEdit->minimum(), 1);
        QCOMPARE(form.font().pixelSize(), 12);
        QCOMPARE(ui.ProcessLbl1->font().pixelSize(), 13);
        QCOMPARE(ui.ProcessLbl2->font().pixelSize(), 13);
        QVERIFY(ui.ProcessLbl1->alignment() & Qt::AlignRight);
        // The frame-rate edit is at least as wide as the design's 35 pixels.
        QVERIFY(ui.FrameRateEdit->width() >= 35);
    }

    // Every caption of the settings panel is seen whole, clear of the field it names, and each
    // number field is wide enough for its largest design value.
    void settingsCaptionsAndNumbersAreSeenWhole() {
        TAnimationForm form;
        Ui::TAnimationForm& ui = form.Controls();
        // Shown first, so that the style has polished the widgets before their text is measured.
        form.show();
        struct LabelCase {
            const QLabel* label;
            const QWidget* field;
        };
        const LabelCase labels[] = {
            {ui.SelectWidthLabel, ui.SelectWidthList},
            {ui.SelectHeightLabel, ui.SelectHeightList},
            {ui.FrameRateLabel, ui.FrameRateEdit},
            {ui.TopFrameLbl, ui.TopFrameEdit},
            {ui.Label2, ui.LastFrameEdit},
        };
        for (const LabelCase& c : labels) {
            const int text_width = c.label->fontMetrics().horizontalAdvance(c.label->text());
            QVERIFY2(c.label->width() >= text_width, qPrintable(c.label->objectName()));
            // A caption may be wide enough and still run under its field, so the overlap is
            // checked apart from the width.
            QVERIFY2(!c.label->geometry().intersects(c.field->geometry()),
                     qPrintable(c.label->objectName()));
        }
        struct SpinCase {
            QSpinBox* edit;
            QString widest;
        };
        // 20 is the rate edit's maximum. The frame numbers are checked with three digits here;
        // four digits have a test of their own further down.
        const SpinCase spins[] = {
            {ui.FrameRateEdit, "20"}, {ui.TopFrameEdit, "100"}, {ui.LastFrameEdit, "100"}};
        for (const SpinCase& c : spins) {
            // The spin box's inner line edit, whose width leaves out the arrows. The width of the
            // whole control would not tell whether they cut the number off.
            const QLineEdit* text = c.edit->findChild<QLineEdit*>();
            QVERIFY(text != nullptr);
            // A line edit keeps two pixels free at either side of its text.
            const int need = text->fontMetrics().horizontalAdvance(c.widest) + 4;
            QVERIFY2(text->width() >= need, qPrintable(c.edit->objectName()));
            QVERIFY2(ui.SetteiPnl->contentsRect().contains(c.edit->geometry()),
                     qPrintable(c.edit->objectName()));
        }
    }

    void startsWithTheDesignAndTheStoredSettings() {
        TestWindow window({.cell_width = 48, .cell_height = 36, .rate = 7});
        auto [form, ui, dialogs] = window.Parts();
        QCOMPARE(form.windowTitle(), QString("AnimationForm"));
        // The title bar offers neither a close button nor a system menu; the window's own button
        // and Esc remain.
        QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(form.StoredCellWidth(), 48);
        QCOMPARE(form.StoredCellHeight(), 36);
        QCOMPARE(ui.FrameRateEdit->value(), 7);
        QCOMPARE(ui.AnimationBox->FrameRate(), 7);
        QCOMPARE(ui.FrameRateEdit->minimum(), 1);
        QCOMPARE(ui.FrameRateEdit->maximum(), 20);
        // There are no frames yet, hence no frame index, and the labels below still show the
        // design's texts, 1 and /100.
        QCOMPARE(ui.AnimationBox->FrameIndex(), -1);
        QCOMPARE(ui.ProcessLbl1->text(), QString("1"));
        QCOMPARE(ui.ProcessLbl2->text(), QString("/100"));
        QVERIFY(!ui.StopBtn->isEnabled());
        QCOMPARE(ui.AVISaveBtn->text(), U("AVI保存"));
        QCOMPARE(ui.BMPSaveBtn->text(), U("BMP保存"));
        QCOMPARE(ui.CloseBtn->text(), U("閉じる"));
        QCOMPARE(ui.ToolBarPnl->height(), 41);
        QCOMPARE(ui.SetteiPnl->height(), 62);
        QCOMPARE(ui.Panel1->height(), 17);

        // A stored rate beyond the edit's range is taken as the edit holds it.
        TestWindow fast({.rate = 50});
        // The edit clamps 50 to its maximum of 20, and the box, which has a lower ceiling of its
        // own, takes that as 18.
        QCOMPARE(fast.Parts().ui.FrameRateEdit->value(), 20);
        QCOMPARE(fast.Parts().ui.AnimationBox->FrameRate(), 18);
    }

    void offersTheDivisorsAboveTenAndTheFullSize() {
        struct Case {
            const char* name;
            int width, height, preferred_width, preferred_height;
            QStringList widths;
            QString width_text;
            QStringList heights;
            QString height_text;
        };
        // The divisors of 640 above 10, in rising order with the full width last.
        const QStringList w640 = {"16", "20", "32", "40", "64", "80", "128", "160", "320", "640"};
        const QStringList h480 = {"12", "15", "16", "20", "24",  "30",  "32",  "40",
                                  "48", "60", "80", "96", "120", "160", "240", "480"};
        // A preferred size is taken when it is offered and is not the full size. Otherwise the
        // item at count / 2 is chosen: of ten widths index 5, which is 80, and of sixteen heights
        // index 8, which is 48. The full size is offered even where it is 10 or less, so a 1-pixel
        // picture still has one item.
        const Case cases[] = {
            {"640x480 preferring 128x96", 640, 480, 128, 96, w640, "128", h480, "96"},
            {"640x480 without a match", 640, 480, 100, 100, w640, "80", h480, "48"},
            {"the full size is never preselected", 640, 480, 640, 480, w640, "80", h480, "48"},
            {"a divisor of 10 or less is not offered", 640, 480, 10, 8, w640, "80", h480, "48"},
            {"20 offers only itself", 20, 20, 20, 10, {"20"}, "20", {"20"}, "20"},
            {"a 1-pixel picture", 1, 1, 128, 128, {"1"}, "1", {"1"}, "1"},
            {"the 3x2 sheet",
             96,
             48,
             32,
             24,
             {"12", "16", "24", "32", "48", "96"},
             "32",
             {"12", "16", "24", "48"},
             "24"},
        };
        TAnimationForm form;
        Ui::TAnimationForm& ui = form.Controls();
        for (const Case& c : cases) {
            Bitmap image;
            image.reset(c.width, c.height, 8);
            // One form takes the cases in turn, so a call has to replace the items left by the
            // call before.
            form.FillSizeLists(image, c.preferred_width, c.preferred_height);
            QVERIFY2(Items(*ui.SelectWidthList) == c.widths, c.name);
            QVERIFY2(ui.SelectWidthList->currentText() == c.width_text, c.name);
            QVERIFY2(Items(*ui.SelectHeightList) == c.heights, c.name);
            QVERIFY2(ui.SelectHeightList->currentText() == c.height_text, c.name);
        }
    }

    void cutsThe640By480PictureInto25Frames() {
        TestWindow window(
            {.cell_width = 128, .cell_height = 96, .archive = packed_, .sheet = kBig640});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        QVERIFY(form.InSheetMode());
        QCOMPARE(form.windowTitle(), QString("BIG640.PMS"));
        QCOMPARE(ui.SelectWidthList->currentText(), QString("128"));
        QCOMPARE(ui.SelectHeightList->currentText(), QString("96"));
        // 640 / 128 = 5 columns and 480 / 96 = 5 rows.
        QCOMPARE(ui.AnimationBox->FrameCount(), 25);
        QCOMPARE(ui.ProcessLbl2->text(), QString("/25"));
        QCOMPARE(ui.ProcessLbl1->text(), QString("1"));
        QCOMPARE(ui.TopFrameEdit->value(), 1);
        QCOMPARE(ui.LastFrameEdit->value(), 25);
        QCOMPARE(ui.TopFrameEdit->maximum(), 25);
        QCOMPARE(ui.LastFrameEdit->maximum(), 25);
        QCOMPARE(form.Frames().Width(), 128);
        QCOMPARE(form.Frames().Height(), 96);
        // 128 + 8 would be 136 wide, so the floor of 300 holds; the height is the frame's plus
        // 150.
        QCOMPARE(form.size(), QSize(300, 96 + 150));
        // PrepareForImage leaves the showing to its caller; ShowForImage is the call that does
        // both.
        QVERIFY(!form.isVisible());
    }

    void cutsTheFixtureSheetsRowByRow() {
        struct Case {
            const char* name;
            int entry;
            int cell_width, cell_height, columns, rows;
        };
        const Case cases[] = {
            {"CELLS96.VSP", kCells96, 32, 24, 3, 2},
            {"GRID160.PMS", kGrid160, 40, 30, 4, 3},
        };
        for (const Case& c : cases) {
            TestWindow window({.cell_width = c.cell_width,
                               .cell_height = c.cell_height,
                               .archive = Fixa(),
                               .sheet = c.entry});
            QVERIFY2(window.ready, c.name);
            auto [form, ui, dialogs] = window.Parts();
            QCOMPARE(form.windowTitle(), QString(c.name));
            // The manifest holds the place and the hash of each cell, so the order of the cutting
            // and the pixels are both checked against data from outside the window.
            const nlohmann::json& sheet = test::ManifestEntry(kFixa, c.entry)["image"]["sheet"];
            const int count = c.columns * c.rows;
            QCOMPARE(form.Frames().Count(), count);
            QCOMPARE(ui.AnimationBox->FrameCount(), count);
            for (int k = 0; k < count; ++k) {
                const nlohmann::json& cell = sheet["cells"][k];
                // Row by row: in the 4-column sheet k = 5 is column 1, row 1, so x = 40 and y =
                // 30.
                QCOMPARE(cell["x"].get<int>(), (k % c.columns) * c.cell_width);
                QCOMPARE(cell["y"].get<int>(), (k / c.columns) * c.cell_height);
                QVERIFY2(RgbaHash(form.Frames().Frame(k)) == cell["rgba_sha256"].get<std::string>(),
                         qPrintable(QString("%1 frame %2").arg(c.name).arg(k)));
            }
        }

        // Frame 4 of the 3 x 2 sheet is the middle cell of the bottom row, and the box shows it.
        TestWindow window(
            {.cell_width = 32, .cell_height = 24, .archive = Fixa(), .sheet = kCells96});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        TAnimationBox& box = *ui.AnimationBox;
        // With three columns, index 4 is column 4 % 3 = 1 and row 4 / 3 = 1, so x = 32 and y = 24.
        // The label counts from one and shows 5.
        box.SetFrameIndex(4);
        const nlohmann::json& middle =
            test::ManifestEntry(kFixa, kCells96)["image"]["sheet"]["cells"][4];
        QCOMPARE(middle["x"].get<int>(), 32);
        QCOMPARE(middle["y"].get<int>(), 24);
        QCOMPARE(RgbaHash(box.FrameBitmap()), middle["rgba_sha256"].get<std::string>());
        QCOMPARE(ui.ProcessLbl1->text(), QString("5"));
    }

    void splitsOnlyWholeCells() {
        // 7 × 5 pixels whose value is x + 10 y, cut into 3 × 2 cells: two columns and two rows;
        // the last column and row are dropped.
        const Bitmap image =
            test::Draw8(7, 5, [](int x, int y) { return static_cast<std::uint8_t>(x + 10 * y); });
        tessaly::FrameList list;
        // Called on the class, so no window is needed. 7 / 3 and 5 / 2 both give 2 in whole
        // numbers, which makes four frames.
        TAnimationForm::SplitImage(image, list, 3, 2);
        QCOMPARE(list.Count(), 4);
        QCOMPARE(list.Width(), 3);
        QCOMPARE(list.Height(), 2);
        for (int k = 0; k < 4; ++k) {
            const Bitmap& frame = list.Frame(k);
            // An 8-bit frame holds palette indexes, so without the picture's palette it would show
            // other colours.
            QCOMPARE(frame.palette, image.palette);
            // The expected value is the one at the frame's place in the picture: for k = 3, x = 2,
            // y = 1 that is 3 + 2 + 10 * (2 + 1) = 35.
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    QCOMPARE(int(frame.row(y)[x]), (k % 2) * 3 + x + 10 * ((k / 2) * 2 + y));
        }

        struct Refused {
            const char* name;
            int w, h;
        };
        const Refused refused[] = {{"zero width", 0, 2},
                                   {"zero height", 3, 0},
                                   {"wider than the picture", 8, 2},
                                   {"negative", -3, 2}};
        for (const Refused& r : refused) {
            tessaly::FrameList untouched;
            // Marks the list with a size of 1 x 1, so that a split refused at the start can be
            // told from one that reset the list and then added nothing.
            untouched.Reset(1, 1);
            TAnimationForm::SplitImage(image, untouched, r.w, r.h);
            QVERIFY2(untouched.Width() == 1 && untouched.Empty(), r.name);
        }
        tessaly::FrameList from_nothing;
        TAnimationForm::SplitImage(Bitmap(), from_nothing, 3, 2);
        QVERIFY(from_nothing.Empty());
    }

    void fitsTheWindowToTheFrame() {
        TestWindow window({.archive = packed_});
        auto [form, ui, dialogs] = window.Parts();
        struct Case {
            int w, h;
            QSize want;
        };
        // The width is the frame's plus 8 but at least 300, and the height is the frame's plus
        // 150. 292 + 8 just meets the floor, and 293 gives 301.
        const Case cases[] = {{400, 40, {408, 190}},
                              {20, 20, {300, 170}},
                              {292, 10, {300, 160}},
                              {293, 10, {301, 160}}};
        for (const Case& c : cases) {
            form.FitToFrame(c.w, c.h);
            QCOMPARE(form.size(), c.want);
        }

        // A run of 400-pixel pictures makes the window 408 wide.
        QVERIFY(form.PrepareForImage(kWide400));
        // Cut as a sheet, the picture gives cells narrow enough for the floor of 300.
        QCOMPARE(form.width(), 300);
        // Position 1 is entry 2, the 400-pixel picture. A position may be given twice, and in a
        // run the frames are whole pictures.
        QVERIFY(form.PrepareForImages({"1", "1"}));
        QCOMPARE(form.size(), QSize(408, 190));
    }

    // However small the frames, the window holds every button and field of its panels, and the
    // user cannot shrink it below them either; frames wider than the panels get their own width
    // plus the margin, as always.
    void thePanelsFitWhateverTheFrameSize() {
        // 293 is a prime, so that picture stays one frame as wide as itself, while 400 is cut into
        // narrower cells. The expected size below is therefore worked out from Frames() and not
        // from the picture.
        const QSize pictures[] = {{1, 1}, {16, 16}, {40, 30}, {292, 20}, {293, 2}, {400, 40}};
        std::vector<test::AldEntry> entries;
        for (const QSize& size : pictures) {
            const Bitmap picture = test::Draw8(size.width(), size.height(), [](int x, int y) {
                return static_cast<std::uint8_t>((x + 2 * y) % 256);
            });
            entries.push_back(
                {"SIZE" + std::to_string(entries.size() + 1) + ".PMS", EncodePms(picture)});
        }
        const fs::path path = folder_->path() / "SIZES.ALD";
        test::WriteFileBytes(path, test::BuildAld(entries));
        TestWindow window({.archive = path});
        auto [form, ui, dialogs] = window.Parts();
        const QWidget* panels[] = {ui.ToolBarPnl, ui.SetteiPnl, ui.Panel1};
        // Looks at a control twice: inside its panel and, mapped to window coordinates, inside the
        // window, as a panel can itself reach beyond the window's edge. A failed check returns
        // from this lambda alone; the failure is still recorded for the test.
        const auto check_controls = [&](const QByteArray& what) {
            for (const QWidget* panel : panels) {
                for (const QWidget* control :
                     panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                    const QByteArray name = what + ": " + control->objectName().toUtf8();
                    const QRect place(control->mapTo(&form, QPoint(0, 0)), control->size());
                    QVERIFY2(panel->rect().contains(control->geometry()), name.constData());
                    QVERIFY2(form.rect().contains(place), name.constData());
                }
            }
        };
        // The widest size hint of the three panels, asked anew at each use because the hints
        // follow the controls.
        const auto need = [&] {
            QSize least(0, 0);
            for (const QWidget* panel : panels) {
                least.setWidth(std::max(least.width(), panel->sizeHint().width()));
            }
            return least.width();
        };
        // Wider than any of the design's controls reach.
        QVERIFY(need() > ui.CloseBtn->geometry().right());
        QVERIFY(need() > ui.FrameRateEdit->geometry().right());

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (int n = 1; n <= static_cast<int>(std::size(pictures)); ++n) {
            const QByteArray what = QByteArray::number(pictures[n - 1].width()) + " x " +
                                    QByteArray::number(pictures[n - 1].height());
            QVERIFY2(form.PrepareForImage(n), what.constData());
            // Lets the layout take up the new size before anything is measured.
            QCoreApplication::processEvents();
            const tessaly::FrameList& frames = form.Frames();
            // The largest of three widths wins: the frame plus its margin, the floor of 300, and
            // what the panels need.
            const QSize want(std::max({frames.Width() + 8, 300, need()}), frames.Height() + 150);
            QVERIFY2(form.size() == want, what.constData());
            check_controls(what);

            // The user drags the window as small as it goes.
            form.resize(1, 1);
            QCoreApplication::processEvents();
            // The window's minimum holds against the resize to 1 x 1, so the window stays at least
            // as wide as its panels need.
            QVERIFY2(form.width() >= need(), what.constData());
            check_controls(what + ", shrunk");
        }

        // A style whose spin boxes are wider than the design's: the settings panel grows, and
        // the window with it.
        ui.FrameRateEdit->resize(90, ui.FrameRateEdit->height());
        // right() is the last column inside the edit, so + 1 gives its outer edge, and 8 is the
        // margin kept after it.
        QCOMPARE(ui.SetteiPnl->sizeHint().width(), ui.FrameRateEdit->geometry().right() + 1 + 8);
        QVERIFY(form.PrepareForImage(1));
        QCoreApplication::processEvents();
        // Entry 1 is the 1 x 1 picture, whose frame asks for next to nothing, so the grown panel
        // alone decides the width.
        QCOMPARE(form.width(), ui.SetteiPnl->sizeHint().width());
        check_controls("wider fields");
        form.resize(1, 1);
        QCoreApplication::processEvents();
        check_controls("wider fields, shrunk");
        form.hide();
    }

    void leavingASizeListCutsOrAsks() {
        struct Case {
            const char* name;
            const char* width_text;
            const char* height_text;
            QMessageBox::StandardButton answer;
            int frames;          // frames of the box afterwards
            const char* message; // the one message shown, or null
            MessageKind kind;
            QString width_after;
        };
        // The window starts with 25 frames of 128 x 96. 64 x 60 gives 10 * 8 = 80 and cuts at
        // once; 64 x 48 gives 10 * 10 = 100 and asks first, as does 10 x 96 with 64 * 5 = 320. A
        // whole number that does not suit the picture gets a message, and the last good text comes
        // back. Text that is no 32-bit whole number is reported as an error and stays as typed.
        const Case cases[] = {
            {"a smaller cell", "64", "96", QMessageBox::NoButton, 50, nullptr, {}, "64"},
            {"80 frames do not ask", "64", "60", QMessageBox::NoButton, 80, nullptr, {}, "64"},
            {"100 frames ask", "64", "48", QMessageBox::Yes, 100,
             "フレーム数が 100 になります。\n続行しますか", MessageKind::Information, "64"},
            {"a width of 10 asks, No keeps the text", "10", "96", QMessageBox::No, 25,
             "フレーム数が 320 になります。\n続行しますか", MessageKind::Information, "10"},
            {"a width of 10 asks, Yes cuts", "10", "96", QMessageBox::Yes, 320,
             "フレーム数が 320 になります。\n続行しますか", MessageKind::Information, "10"},
            {"wider than the picture", "700", "96", QMessageBox::NoButton, 25,
             "入力値が正しくありません", MessageKind::Information, "128"},
            {"zero", "0", "96", QMessageBox::NoButton, 25, "入力値が正しくありません",
             MessageKind::Information, "128"},
            {"negative", "-5", "96", QMessageBox::NoButton, 25, "入力値が正しくありません",
             MessageKind::Information, "128"},
            {"empty", "", "96", QMessageBox::NoButton, 25, "入力値が不正です", MessageKind::Error,
             ""},
            {"no whole number", "12.5", "96", QMessageBox::NoButton, 25, "入力値が不正です",
             MessageKind::Error, "12.5"},
            {"letters", "abc", "96", QMessageBox::NoButton, 25, "入力値が不正です",
             MessageKind::Error, "abc"},
            {"beyond 32 bits", "99999999999", "96", QMessageBox::NoButton, 25, "入力値が不正です",
             MessageKind::Error, "99999999999"},
        };
        for (const Case& c : cases) {
            TestWindow window(
                {.cell_width = 128, .cell_height = 96, .archive = packed_, .sheet = kBig640});
            QVERIFY2(window.ready, c.name);
            auto [form, ui, dialogs] = window.Parts();
            QCOMPARE(ui.AnimationBox->FrameCount(), 25);
            // Queued before the exit handler runs, since the question is asked and answered inside
            // it.
            if (c.answer != QMessageBox::NoButton)
                dialogs.Answer(c.answer);
            // Changing the text cuts nothing yet. The handler called below reads both lists,
            // whichever of them is passed to it.
            ui.SelectWidthList->setEditText(U(c.width_text));
            ui.SelectHeightList->setEditText(U(c.height_text));
            form.SelectWidthListExit(ui.SelectWidthList);
            QVERIFY2(ui.AnimationBox->FrameCount() == c.frames, c.name);
            QVERIFY2(ui.ProcessLbl2->text() == QString("/%1").arg(c.frames), c.name);
            QVERIFY2(ui.SelectWidthList->currentText() == c.width_after, c.name);
            if (c.message == nullptr) {
                QVERIFY2(dialogs.Requests().isEmpty(), c.name);
            } else {
                // One message for one exit, even where the new size has more than one thing wrong
                // with it.
                QVERIFY2(dialogs.Requests().size() == 1, c.name);
                QVERIFY2(dialogs.Requests()[0].text == U(c.message), c.name);
                QVERIFY2(dialogs.Requests()[0].kind == c.kind, c.name);
            }
        }
    }

    void askingShowsYesAndNo() {
        TestWindow window(
            {.cell_width = 128, .cell_height = 96, .archive = packed_, .sheet = kBig640});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        dialogs.Answer(QMessageBox::No);
        ui.SelectWidthList->setEditText("10");
        form.SelectWidthListExit(ui.SelectWidthList);
        QCOMPARE(dialogs.Requests().size(), 1);
        QCOMPARE(dialogs.Requests()[0].buttons, QMessageBox::Yes | QMessageBox::No);
        // The cell size kept is the one last cut.
        QCOMPARE(form.StoredCellWidth(), 128);
    }

    void theFocusLeavingAListRunsTheExitHandler() {
        TestWindow window({.cell_width = 32,
                           .cell_height = 24,
                           .archive = Fixa(),
                           .sheet = kCells96,
                           .show = true});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        ui.SelectWidthList->setFocus(Qt::TabFocusReason);
        // The focus may arrive with a later event, so this waits; a list that never had the focus
        // could not lose it below.
        QTRY_VERIFY(ui.SelectWidthList->hasFocus());

        // An item set from code does not cut by itself (a pick from the drop-down does).
        ui.SelectWidthList->setCurrentIndex(ui.SelectWidthList->findText("48"));
        QCOMPARE(ui.AnimationBox->FrameCount(), 6);

        // This takes the focus from the width list, which runs the exit handler before setFocus
        // returns, so the count can be checked on the next line without waiting.
        ui.SelectHeightList->setFocus(Qt::TabFocusReason);
        QCOMPARE(ui.AnimationBox->FrameCount(), 4); // 48 x 24: 2 x 2
        QVERIFY(dialogs.Requests().isEmpty());

        // An empty height is refused when the focus moves on, and the focus goes back.
        ui.SelectHeightList->setEditText(QString());
        ui.TopFrameEdit->setFocus(Qt::MouseFocusReason);
        QCOMPARE(dialogs.Requests().size(), 1);
        QCOMPARE(dialogs.Requests()[0].text, U("入力値が不正です"));
        QVERIFY(ui.SelectHeightList->hasFocus());
    }

    void takesARunOfEqualPicturesAsFrames() {
        TestWindow window({.archive = Fixa(), .run = AnimRun(3)});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        QVERIFY(!form.InSheetMode());
        // A run has no cells to cut, so both size lists are off.
        QVERIFY(!ui.SelectWidthList->isEnabled());
        QVERIFY(!ui.SelectHeightList->isEnabled());
        QCOMPARE(ui.AnimationBox->FrameCount(), 3);
        QCOMPARE(ui.ProcessLbl2->text(), QString("/3"));
        QCOMPARE(ui.ProcessLbl1->text(), QString("1"));
        QCOMPARE(ui.TopFrameEdit->value(), 1);
        QCOMPARE(ui.LastFrameEdit->value(), 3);
        QCOMPARE(ui.TopFrameEdit->maximum(), 3);
        QCOMPARE(ui.LastFrameEdit->maximum(), 3);
        // The title is that of the last picture of the run, not the first, and the archive
        // likewise stays at the last entry read, number 10.
        QCOMPARE(form.windowTitle(), QString("ANIM3.PMS"));
        QCOMPARE(form.size(), QSize(300, 32 + 150));
        // In archive order, each frame the whole picture.
        for (int k = 0; k < 3; ++k) {
            const nlohmann::json& entry = test::ManifestEntry(kFixa, kAnim1 + k);
            QCOMPARE(RgbaHash(form.Frames().Frame(k)),
                     entry["image"]["rgba_sha256"].get<std::string>());
        }
        QCOMPARE(Archive->Index(), kAnim1 + 2);
    }

    void refusesARunThatIsNotUsable() {
        struct Case {
            const char* name;
            QStringList run;
        };
        // A run is refused as a whole: for a picture of another size, wherever it stands, for an
        // entry that is no picture, and for a position such as 40 that the archive does not have.
        const Case cases[] = {
            {"one picture of another size",
             {QString::number(kAnim1 - 1), QString::number(kAnim1),
              QString::number(kAnimTall - 1)}},
            {"the odd one first", {QString::number(kAnimTall - 1), QString::number(kAnim1 - 1)}},
            {"a sound among the pictures",
             {QString::number(kAnim1 - 1), QString::number(kBeep - 1)}},
            {"a position past the archive", {QString::number(kAnim1 - 1), "40"}},
        };
        // Cut first, so that a refused run has six frames to leave alone; with an empty box the
        // checks below would show little.
        TestWindow window(
            {.cell_width = 32, .cell_height = 24, .archive = Fixa(), .sheet = kCells96});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        const std::string shown = RgbaHash(ui.AnimationBox->FrameBitmap());
        for (const Case& c : cases) {
            QVERIFY2(!form.PrepareForImages(c.run), c.name);
            // A refused call returns at once. If it opened the window, its modal loop would hold
            // the test here.
            QVERIFY2(!form.ShowForImages(c.run), c.name);
            QVERIFY2(!form.isVisible(), c.name);
            // The box keeps the sheet's frames.
            QVERIFY2(ui.AnimationBox->FrameCount() == 6, c.name);
            QVERIFY2(RgbaHash(ui.AnimationBox->FrameBitmap()) == shown, c.name);
        }
    }

    // QNT entries decode through ifqnt.spi: a sheet cut into cells, and a run of two pictures
    // of one size, frames equal to the core decoder's pictures; without the plug-in none.
    void takesQntPicturesThroughTheirPlugIn() {
        const Bitmap glow = [] {
            Bitmap bitmap;
            // The core decoder makes the expected picture, without the plug-in, so there is
            // something independent to compare the plug-in's result with.
            DecodePicture(test::ManifestEntryBytes("archives/FIXQA.ALD", 1), bitmap);
            return bitmap;
        }();
        // The colours stay within a byte, 7 * 32 = 224 and 13 * 18 = 234. The diagonal has an
        // alpha of 20, so a lost alpha channel shows up in the hash.
        const Bitmap other = test::DrawTrue(33, 19, 32, [](int x, int y) {
            return test::Rgba{static_cast<std::uint8_t>(7 * x), static_cast<std::uint8_t>(13 * y),
                              99, static_cast<std::uint8_t>(x == y ? 20 : 255)};
        });
        test::TempDir folder;
        const fs::path path = folder.path() / "QNT.ALD";
        // BAND is entry 1 and is cut as a sheet; GLOW and OTHER are entries 2 and 3, which the run
        // below names by their positions 1 and 2.
        test::WriteFileBytes(
            path, test::BuildAld({{"BAND.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 2)},
                                  {"GLOW.QNT", test::ManifestEntryBytes("archives/FIXQA.ALD", 1)},
                                  {"OTHER.QNT", EncodeQnt(other)}}));
        const std::string kept = PluginInfo.QntPlugin;
        PluginInfo.QntPlugin = (test::BinDir() / kQntPluginName).string();
        // Runs on every way out of the slot, also when a failed check returns early, so later
        // tests find the old path again.
        const auto restore = qScopeGuard([&] { PluginInfo.QntPlugin = kept; });

        // BAND.QNT, 64 x 48, in cells of 32 x 24: two columns, two rows.
        TestWindow window({.cell_width = 32, .cell_height = 24, .archive = path, .sheet = 1});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        QCOMPARE(form.windowTitle(), QString("BAND.QNT"));
        QCOMPARE(form.Picture().width, 64);
        QCOMPARE(form.Frames().Count(), 4);
        Bitmap band;
        QCOMPARE(DecodePicture(test::ManifestEntryBytes("archives/FIXQA.ALD", 2), band),
                 DecodeStatus::Complete);
        // The whole picture is compared before the cells, so a wrong decode can be told from a
        // wrong cut.
        QVERIFY(form.Picture() == band);
        for (int k = 0; k < 4; ++k) {
            const Bitmap& cell = form.Frames().Frame(k);
            for (int y = 0; y < 24; ++y) {
                // Three bytes a pixel: frame 3 starts at row 24 of the picture and 32 * 3 = 96
                // bytes into that row.
                const std::uint8_t* want = band.row((k / 2) * 24 + y) + (k % 2) * 32 * 3;
                QVERIFY2(std::equal(want, want + 32 * 3, cell.row(y)),
                         qPrintable(QString("frame %1 row %2").arg(k).arg(y)));
            }
        }

        // GLOW.QNT and OTHER.QNT as two frames, alpha and all.
        QVERIFY(form.PrepareForImages({"1", "2"}));
        QCOMPARE(form.Frames().Count(), 2);
        QVERIFY(form.Frames().Frame(0) == glow);
        QCOMPARE(RgbaHash(form.Frames().Frame(1)), RgbaHash(other));

        // Emptying the path takes the plug-in away; a fresh form then gets no picture from a QNT
        // entry, neither as a sheet nor in a run.
        PluginInfo.QntPlugin.clear();
        TAnimationForm without;
        QVERIFY(!without.PrepareForImage(1));
        QVERIFY(!without.PrepareForImages({"1", "2"}));
    }

    void refusesASingleEntryThatIsNoPicture() {
        TestWindow window({.archive = Fixa()});
        auto [form, ui, dialogs] = window.Parts();
        // A sound, entry 14, and the numbers 0 and 99, which lie on either side of the archive's
        // entries.
        for (const int entry : {kBeep, 14, 0, 99}) {
            QVERIFY(!form.ShowForImage(entry));
            QVERIFY(!form.isVisible());
            // An entry that is refused must not leave its name in the title, so the title is still
            // the design's.
            QCOMPARE(form.windowTitle(), QString("AnimationForm"));
        }
        // With no archive open the call also returns false instead of using the empty pointer.
        Archive.reset();
        QVERIFY(!form.ShowForImage(1));
    }

    void playingDisablesEverythingButStop() {
        struct Case {
            const char* source;
            bool sheet;
        };
        // The two sources differ in what Stop gives back: the size lists return for a sheet and
        // stay off for a run.
        for (const Case c : {Case{"sheet", true}, Case{"run", false}}) {
            TestWindow window({.cell_width = 32,
                               .cell_height = 24,
                               .archive = Fixa(),
                               .sheet = c.sheet ? kCells96 : 0,
                               .run = c.sheet ? QStringList() : AnimRun(2),
                               .show = true});
            QVERIFY2(window.ready, c.source);
            auto [form, ui, dialogs] = window.Parts();
            struct Control {
                const char* name;
                QWidget* widget;
                bool playing;
                bool stopped;
            };
            // While playing, Stop is the single enabled control of the table; stopped is the
            // reverse, apart from the size lists.
            const Control controls[] = {
                {"StartBtn", ui.StartBtn, false, true},
                {"StepBtn", ui.StepBtn, false, true},
                {"StopBtn", ui.StopBtn, true, false},
                {"AVISaveBtn", ui.AVISaveBtn, false, true},
                {"BMPSaveBtn", ui.BMPSaveBtn, false, true},
                {"CloseBtn", ui.CloseBtn, false, true},
                {"SelectWidthList", ui.SelectWidthList, false, c.sheet},
                {"SelectHeightList", ui.SelectHeightList, false, c.sheet},
                {"FrameRateEdit", ui.FrameRateEdit, false, true},
                {"TopFrameEdit", ui.TopFrameEdit, false, true},
                {"LastFrameEdit", ui.LastFrameEdit, false, true},
            };
            ui.StartBtn->click();
            QVERIFY(form.Playing());
            QVERIFY(ui.AnimationBox->Timer().isActive());
            for (const Control& control : controls)
                QVERIFY2(control.widget->isEnabled() == control.playing,
                         qPrintable(QString("%1 %2 playing").arg(c.source, control.name)));

            // Neither Esc nor a close request closes the window while it plays.
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(form.isVisible());
            // close() returns false when the window has turned the request down.
            QVERIFY(!form.close());
            QVERIFY(form.isVisible());

            ui.StopBtn->click();
            QVERIFY(!form.Playing());
            QVERIFY(!ui.AnimationBox->Timer().isActive());
            for (const Control& control : controls)
                QVERIFY2(control.widget->isEnabled() == control.stopped,
                         qPrintable(QString("%1 %2 stopped").arg(c.source, control.name)));
            // The same key now closes the window, which shows that it was the playing that held it
            // open.
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
        }
    }

    void theEditsSetTheRateAndTheRange() {
        TestWindow window(
            {.cell_width = 32, .cell_height = 24, .archive = Fixa(), .sheet = kCells96});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        TAnimationBox& box = *ui.AnimationBox;

        ui.FrameRateEdit->setValue(20);
        // 20 is within the edit's range, but the box goes no higher than 18, so the two differ on
        // purpose.
        QCOMPARE(box.FrameRate(), 18);
        ui.FrameRateEdit->setValue(4);
        QCOMPARE(box.FrameRate(), 4);

        ui.TopFrameEdit->setValue(3);
        // The edit's 3 is index 2, and moving the top of the range also shows that frame.
        QCOMPARE(box.TopIndex(), 2);
        QCOMPARE(box.FrameIndex(), 2);
        QCOMPARE(ui.ProcessLbl1->text(), QString("3"));
        ui.LastFrameEdit->setValue(5);
        QCOMPARE(box.EndIndex(), 4);
        QCOMPARE(box.FrameIndex(), 2); // the top frame is shown

        // From index 2, two steps lead to index 4, the end of the range, shown as 5. The third
        // wraps to the top of the range, shown as 3, and not to the first frame of the sheet.
        ui.StepBtn->click();
        ui.StepBtn->click();
        QCOMPARE(ui.ProcessLbl1->text(), QString("5"));
        ui.StepBtn->click();
        QCOMPARE(ui.ProcessLbl1->text(), QString("3"));

        // A new cut shows the whole range again.
        ui.SelectWidthList->setEditText("48");
        // 96 x 48 in cells of 48 x 24 is 2 x 2, so the old range of 3 to 5 would no longer fit;
        // the cut sets it to 1 to 4.
        form.SelectWidthListExit(ui.SelectWidthList);
        QCOMPARE(box.FrameCount(), 4);
        QCOMPARE(ui.TopFrameEdit->value(), 1);
        QCOMPARE(ui.LastFrameEdit->value(), 4);
        QCOMPARE(ui.LastFrameEdit->maximum(), 4);
        QCOMPARE(box.TopIndex(), 0);
        QCOMPARE(box.EndIndex(), 3);
    }

    void savesTheRangeAsAviAndTheFrameAsBmp() {
        test::TempDir out;
        TestWindow window({.archive = Fixa(), .run = AnimRun(3)});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        // Replaces the source of the proposed folder, so the test needs no main window.
        form.GetOutputFolder = [&] { return out.path().string(); };
        ui.FrameRateEdit->setValue(5);
        // The range is now 1 to 2 of three frames, so the film must have two.
        ui.LastFrameEdit->setValue(2);

        const fs::path avi = out.path() / "run.avi";
        dialogs.AnswerSave(QString::fromStdString(avi.string()));
        ui.AVISaveBtn->click();
        QCOMPARE(dialogs.SaveRequests().size(), 1);
        // The proposal is the folder plus the window's title with the type's extension; for a run
        // the title is the name of its last picture.
        QCOMPARE(dialogs.SaveRequests()[0].initial_path,
                 QString::fromStdString((out.path() / "ANIM3.AVI").string()));
        QCOMPARE(dialogs.SaveRequests()[0].filter,
                 U("AVIファイル (*.AVI);;GIFファイル (*.GIF);;APNGファイル (*.APNG);;"
                   "連番PNGファイル (*.PNG)"));
        QCOMPARE(dialogs.Requests().size(), 1);
        QCOMPARE(dialogs.Requests()[0].text, U("保存が終了しました"));
        QCOMPARE(dialogs.Requests()[0].kind, MessageKind::Information);
        const test::VideoProbe probe = test::ProbeVideo(avi);
        QVERIFY2(probe.ok, probe.error.c_str());
        QCOMPARE(probe.format, std::string("avi"));
        QCOMPARE(probe.codec, std::string("rawvideo"));
        QCOMPARE(probe.width, 32);
        QCOMPARE(probe.height, 32);
        QCOMPARE(probe.frames, 2);
        // The rate set above, 5 frames a second, as the probe writes it: a fraction.
        QCOMPARE(probe.rate, std::string("5/1"));

        // Setting the range went back to its top frame, so one step shows index 1. The BMP holds
        // the frame shown, whatever the range is.
        ui.StepBtn->click();
        QCOMPARE(ui.AnimationBox->FrameIndex(), 1);
        const fs::path bmp = out.path() / "frame.bmp";
        dialogs.AnswerSave(QString::fromStdString(bmp.string()));
        ui.BMPSaveBtn->click();
        QCOMPARE(dialogs.SaveRequests().size(), 2);
        QCOMPARE(dialogs.SaveRequests()[1].initial_path,
                 QString::fromStdString((out.path() / "ANIM3.BMP").string()));
        QCOMPARE(dialogs.SaveRequests()[1].filter, U("Bitmapファイル (*.BMP)"));
        QCOMPARE(dialogs.Requests().size(), 2);
        QCOMPARE(dialogs.Requests()[1].text, U("保存が終了しました"));
        const test::RgbaImage read = test::LoadImageRgba(bmp);
        QCOMPARE(read.width, 32);
        QCOMPARE(read.height, 32);
        QVERIFY(read.rgba == test::BitmapRgba(form.Frames().Frame(1)));
    }

    void reportsAFailedSaveAndWritesNothingOnCancel() {
        struct Case {
            const char* name;
            // A pointer to a member, because the window and its buttons are made anew for each
            // case while the table is made once.
            QPushButton* Ui::TAnimationForm::*button;
            const char* filter; // chosen in the dialog; null for its first
            const char* failure;
            const char* extension; // the one the name gets
        };
        const Case cases[] = {
            {"AVI", &Ui::TAnimationForm::AVISaveBtn, nullptr, "AVIファイルの作成に失敗しました",
             ".AVI"},
            {"GIF", &Ui::TAnimationForm::AVISaveBtn, "GIFファイル (*.GIF)",
             "GIFファイルの作成に失敗しました", ".GIF"},
            {"APNG", &Ui::TAnimationForm::AVISaveBtn, "APNGファイル (*.APNG)",
             "APNGファイルの作成に失敗しました", ".APNG"},
            {"PNG series", &Ui::TAnimationForm::AVISaveBtn, "連番PNGファイル (*.PNG)",
             "連番PNGファイルの作成に失敗しました", "0001.PNG"},
            {"BMP", &Ui::TAnimationForm::BMPSaveBtn, nullptr, "Bitmapファイルの作成に失敗しました",
             ".BMP"},
        };
        test::TempDir out;
        // This is the folder the dialog proposes, and the cases check that it stays empty.
        SetUpInfo.OutputFolder = out.path().string();
        for (const Case& c : cases) {
            TestWindow window(
                {.cell_width = 32, .cell_height = 24, .archive = Fixa(), .sheet = kCells96});
            QVERIFY2(window.ready, c.name);
            auto [form, ui, dialogs] = window.Parts();
            // Into a folder that does not exist: the message names the reason.
            const fs::path gone = out.path() / "gone" / "x";
            dialogs.AnswerSave(QString::fromStdString(gone.string()),
                               c.filter == nullptr ? QString() : U(c.filter));
            (ui.*c.button)->click();
            QVERIFY2(dialogs.Requests().size() == 1, c.name);
            // The message names the file as it would have been written: the typed x plus the
            // extension of the chosen type, and for the series also the number of its first file,
            // 0001.
            const QString want = U(c.failure) + "\n" + QString::fromStdString(gone.string()) +
                                 c.extension +
                                 U("\n書き込めません: ファイルまたはフォルダがありません");
            QVERIFY2(dialogs.Requests()[0].text == want,
                     qPrintable(QString(c.name) + ": " + dialogs.Requests()[0].text));
            QVERIFY2(dialogs.Requests()[0].kind == MessageKind::Error, c.name);
            // Cancelled: no message, no file. The stored output folder is proposed.
            (ui.*c.button)->click();
            // No answer is queued for this second dialog, and the recorder then acts like a user
            // who cancels.
            QVERIFY2(dialogs.SaveRequests().size() == 2, c.name);
            QVERIFY2(dialogs.SaveRequests()[1].initial_path.startsWith(
                         QString::fromStdString(out.path().string()) + "/CELLS96."),
                     c.name);
            QVERIFY2(dialogs.Requests().size() == 1, c.name);
            // Neither the failure nor the cancel may leave a begun file behind or create the
            // missing folder.
            QVERIFY2(fs::is_empty(out.path()), c.name);
        }

        // A GIF refused for its colours says why.
        test::TempDir many_folder;
        const fs::path archive = many_folder.path() / "MANY.ALD";
        // 400 colours that a 16-bit PMS holds exactly: 5 bits of red, 6 of green.
        const Bitmap many = test::DrawTrue(20, 20, 32, [](int x, int y) {
            // x fills five bits of red and 2 * y six bits of green, both widened to a byte by
            // repeating their top bits: x = 19 gives 152 | 4 = 156. The 20 x 20 pairs all differ,
            // which makes the 400 colours.
            const int g = 2 * y;
            return test::Rgba{static_cast<std::uint8_t>(x << 3 | x >> 2),
                              static_cast<std::uint8_t>(g << 2 | g >> 4), 0, 255};
        });
        test::WriteFileBytes(archive, test::BuildAld({{"MANY.PMS", EncodePms16(many)}}));
        // The cell is as large as the picture, so there is a single frame, and that frame alone
        // goes beyond the limit.
        TestWindow window({.cell_width = 20, .cell_height = 20, .archive = archive, .sheet = 1});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        // A frame of 8-bit indexes could not have more than 256 colours, so the case needs a
        // true-colour frame.
        QCOMPARE(form.Frames().Frame(0).bits, 32);
        const fs::path gif = out.path() / "many.gif";
        dialogs.AnswerSave(QString::fromStdString(gif.string()));
        ui.AVISaveBtn->click();
        QCOMPARE(dialogs.Requests().size(), 1);
        QCOMPARE(dialogs.Requests()[0].text,
                 U("GIFファイルの作成に失敗しました\n") + QString::fromStdString(gif.string()) +
                     U("\nフレーム 1 の色数が、この形式に入る 256 色を超えています"));
        // The refusal must not leave an empty or half-written file behind.
        QVERIFY(!fs::exists(gif));
    }

    // A save that fails says why in the interface's language, naming the file.
    void aFailedSaveSaysWhyInTheInterfacesLanguage() {
        test::TempDir out;
        // A regular file where the target path needs a folder, which gives another system error
        // than a folder that is missing.
        test::WriteFileBytes(out.path() / "plain", {1});
        SetUpInfo.OutputFolder = out.path().string();
        struct Case {
            Language language;
            const char* target; // under the folder
            const char* want;   // after the failure's caption and the file
        };
        const Case cases[] = {
            {Language::Japanese, "gone/x.GIF",
             "\n書き込めません: ファイルまたはフォルダがありません"},
            {Language::Japanese, "plain/x.GIF",
             "\n書き込めません: パスの途中がフォルダではありません"},
            {Language::English, "gone/x.GIF", "\nCannot write: No such file or folder"},
            {Language::English, "plain/x.GIF",
             "\nCannot write: A part of the path is not a folder"},
        };
        for (const Case& c : cases) {
            // Switched before the window is made, so that its captions and messages are in that
            // language from the start.
            QVERIFY(UseLanguage(c.language));
            TestWindow window(
                {.cell_width = 32, .cell_height = 24, .archive = Fixa(), .sheet = kCells96});
            QVERIFY2(window.ready, c.target);
            auto [form, ui, dialogs] = window.Parts();
            const fs::path target = out.path() / c.target;
            // The name ends in .GIF, and that decides the type although no filter is chosen.
            dialogs.AnswerSave(QString::fromStdString(target.string()));
            ui.AVISaveBtn->click();
            QVERIFY2(dialogs.Requests().size() == 1, c.target);
            const QString caption = c.language == Language::Japanese
                                        ? U("GIFファイルの作成に失敗しました")
                                        : QString("Could not create the GIF file.");
            const QString want =
                caption + "\n" + QString::fromStdString(target.string()) + U(c.want);
            QVERIFY2(dialogs.Requests()[0].text == want, qPrintable(dialogs.Requests()[0].text));
            QVERIFY2(dialogs.Requests()[0].kind == MessageKind::Error, c.target);
        }
        // The language holds for the whole process, and the other tests compare Japanese texts.
        QVERIFY(UseLanguage(Language::Japanese));
    }

    // An output folder whose name is no UTF-8 reaches the save dialog only as the text it is
    // decoded to; a file chosen in it is written into the folder of the real bytes, and one
    // chosen elsewhere where the dialog says.
    void savesIntoAnOutputFolderWhoseNameIsNoUtf8() {
        test::TempDir out;
        struct Case {
            const char* name;
            std::string folder; // under `out`
        };
        // The byte 0x83 cannot begin a UTF-8 sequence and 0xFF occurs in none, so neither name
        // comes back unchanged from a decoding to text and an encoding again.
        const Case cases[] = {
            {"Shift-JIS", "\x83Q\x81[\x83\x80"}, // ゲーム
            {"\\xff", "bad\xffname"},
        };
        for (const Case& c : cases) {
            const fs::path folder = out.path() / c.folder;
            fs::create_directory(folder);
            // The raw bytes are stored here, so the window still has the true folder when the
            // dialog hands back mere text.
            SetUpInfo.OutputFolder = folder.string();
            TestWindow window(
                {.cell_width = 32, .cell_height = 24, .archive = Fixa(), .sheet = kCells96});
            QVERIFY2(window.ready, c.name);
            auto [form, ui, dialogs] = window.Parts();
            // The text Qt makes of the path, worked out here the same way so that the answers
            // below look like a choice made in the proposed folder.
            const QString shown = QFile::decodeName(QByteArray::fromStdString(folder.string()));
            // The animation, with its extension given by the chosen type, and one frame as BMP.
            dialogs.AnswerSave(shown + "/anim", U("GIFファイル (*.GIF)"));
            ui.AVISaveBtn->click();
            dialogs.AnswerSave(shown + "/frame.bmp");
            ui.BMPSaveBtn->click();
            QVERIFY2(dialogs.SaveRequests().size() == 2, c.name);
            QVERIFY2(dialogs.SaveRequests()[0].initial_path.startsWith(shown + "/CELLS96."),
                     c.name);
            QVERIFY2(dialogs.Requests().size() == 2, c.name);
            QVERIFY2(dialogs.Requests()[0].kind == MessageKind::Information,
                     qPrintable(dialogs.Requests()[0].text));
            QVERIFY2(dialogs.Requests()[1].kind == MessageKind::Information,
                     qPrintable(dialogs.Requests()[1].text));
            // Read through the true bytes: a file saved under the dialog's text would not be found
            // here.
            QVERIFY2(!test::LoadGifFrames(folder / "anim.GIF").frames.empty(), c.name);
            QVERIFY2(test::LoadImageRgba(folder / "frame.bmp").width == 32, c.name);
            // Elsewhere: the dialog's own path.
            const fs::path elsewhere = out.path() / "plain.GIF";
            dialogs.AnswerSave(QString::fromStdString(elsewhere.string()));
            ui.AVISaveBtn->click();
            QVERIFY2(fs::is_regular_file(elsewhere), c.name);
            // Removed, or the next case would find the file there before its own save.
            fs::remove(elsewhere);
        }
    }

    // The save dialog of the animation offers AVI, GIF, APNG and a PNG series; a name without
    // an extension gets the chosen type's, a name with one of them is saved as that type.
    void savesEachTypeOfTheAnimationDialog() {
        struct Case {
            const char* name;
            const char* typed;
            const char* filter;    // chosen; null for the first
            const char* want_file; // the file ffmpeg reads
            const char* want_format;
        };
        // A known extension in the name beats the chosen filter; without one the filter's
        // extension is added in capitals. An unknown extension such as .anim is left alone, and
        // the filter decides the type. %04d is the pattern under which ffmpeg reads the numbered
        // files of a series, here 0001 to 0003.
        const Case cases[] = {
            {"AVI by default", "clip", nullptr, "clip.AVI", "avi"},
            {"GIF chosen", "clip", "GIFファイル (*.GIF)", "clip.GIF", "gif"},
            {"APNG chosen", "clip", "APNGファイル (*.APNG)", "clip.APNG", "apng"},
            {"PNG series chosen", "clip", "連番PNGファイル (*.PNG)", "clip%04d.PNG", "image2"},
            {"the name's extension wins", "clip.gif", "APNGファイル (*.APNG)", "clip.gif", "gif"},
            {"a series by its name", "shots.png", nullptr, "shots%04d.png", "image2"},
            {"another extension is kept", "clip.anim", "GIFファイル (*.GIF)", "clip.anim", "gif"},
        };
        // With top 2 and last 1 of three frames the range runs to the end and on from the start:
        // frames 2, 3, 1, so indexes 1, 2, 0.
        const int order[] = {1, 2, 0};
        for (const Case& c : cases) {
            TestWindow window({.archive = Fixa(), .run = AnimRun(3)});
            QVERIFY2(window.ready, c.name);
            auto [form, ui, dialogs] = window.Parts();
            ui.FrameRateEdit->setValue(5);
            ui.TopFrameEdit->setValue(2);
            ui.LastFrameEdit->setValue(1);
            test::TempDir out;
            dialogs.AnswerSave(QString::fromStdString((out.path() / c.typed).string()),
                               c.filter == nullptr ? QString() : U(c.filter));
            ui.AVISaveBtn->click();
            QVERIFY2(dialogs.Requests().size() == 1, c.name);
            QVERIFY2(dialogs.Requests()[0].text == U("保存が終了しました"), c.name);
            const fs::path file = out.path() / c.want_file;
            const test::VideoProbe probe = test::ProbeVideo(file);
            QVERIFY2(probe.ok, qPrintable(QString(c.name) + ": " + probe.error.c_str()));
            QVERIFY2(probe.format == c.want_format, c.name);
            QVERIFY2(probe.frames == 3, c.name);
            const auto decoded = test::DecodeVideoFrames(file, 32, 32, 3);
            QVERIFY2(decoded.size() == 3, c.name);
            for (int n = 0; n < 3; ++n) {
                std::vector<std::uint8_t> want;
                const std::vector<std::uint8_t> rgba =
                    test::BitmapRgba(form.Frames().Frame(order[n]));
                // The decoded frames are compared as RGB, so the fourth byte, alpha, is left out.
                for (std::size_t i = 0; i < rgba.size(); i += 4)
                    want.insert(want.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
                QVERIFY2(decoded[static_cast<std::size_t>(n)] == want,
                         qPrintable(QString("%1: frame %2").arg(c.name).arg(n)));
            }
            // A series of still pictures carries no times of its own to check.
            if (std::string(c.want_format) != "image2") {
                // At 5 frames a second the third frame starts at 2 / 5 = 0.4 s; the tolerance
                // leaves room for coarser time steps in a file format.
                const std::vector<double> times = test::FrameTimes(file);
                QVERIFY2(times.size() == 3 && std::abs(times[2] - 0.4) < 0.006, c.name);
            }
        }
    }

    // A save shows its progress on the window's status line, seen whole, and the user's clicks
    // and keys go nowhere meanwhile, but Esc, which stops it: nothing is written then, and the
    // window says so. Saved to the end, the file holds every frame.
    void aSaveShowsItsProgressAndEscStopsIt() {
        struct Case {
            const char* name;
            const char* typed;
            bool stop;
            const char* want_message;
            const char* want_read; // what ffprobe reads when saved
        };
        const Case cases[] = {
            {"AVI", "clip.avi", false, "保存が終了しました", "clip.avi"},
            {"AVI, Esc", "clip.avi", true, "保存を中止しました", nullptr},
            {"GIF", "clip.gif", false, "保存が終了しました", "clip.gif"},
            {"GIF, Esc", "clip.gif", true, "保存を中止しました", nullptr},
            {"APNG, Esc", "clip.apng", true, "保存を中止しました", nullptr},
            {"PNG series", "clip.png", false, "保存が終了しました", "clip%04d.png"},
            {"PNG series, Esc", "clip.png", true, "保存を中止しました", nullptr},
        };
        // Captures the running frame number. The total is fixed at 40 columns by 40 rows, so a
        // status with another total fails the match.
        const QRegularExpression status(U("^保存中 (\\d+)/1600 \\(Escで中止\\)$"));
        for (const Case& c : cases) {
            // 640 x 480 in cells of 16 x 12: 1,600 frames.
            TestWindow window({.cell_width = 16,
                               .cell_height = 12,
                               .archive = packed_,
                               .sheet = kBig640,
                               .show = true});
            // The stored size of 16 x 12 is cut without the question that so many frames raise
            // after a change in the lists; the message count at the end would show it otherwise.
            QVERIFY2(window.ready, c.name);
            auto [form, ui, dialogs] = window.Parts();
            QCOMPARE(ui.AnimationBox->FrameCount(), 1600);
            QLabel& label = *ui.SaveStatusLbl;
            QVERIFY2(!label.isVisible(), c.name);
            // The longest status fits the status line of a window as narrow as its panels let
            // it be (the frames are narrower still).
            QVERIFY2(ui.Panel1->contentsRect().right() - label.x() >=
                         label.fontMetrics().horizontalAdvance(U("保存中 1600/1600 (Escで中止)")),
                     c.name);

            test::TempDir out;
            dialogs.AnswerSave(QString::fromStdString((out.path() / c.typed).string()));
            QStringList seen;
            // Goes false for good at the first status that is cut off or reaches out of its panel.
            bool whole = true;
            QTimer watch;
            // An interval of 0 fires whenever events are handled, so the callback runs from within
            // the save each time the save lets events through.
            watch.setInterval(0);
            connect(&watch, &QTimer::timeout, &form, [&] {
                // Without this check the clicks below could reach a window that is not saving, and
                // would step or close it.
                if (!label.isVisible())
                    return;
                // Keeps a repeated text once, so the numbers can be tested for strict growth
                // later.
                if (seen.isEmpty() || seen.back() != label.text())
                    seen << label.text();
                whole = whole &&
                        label.width() >= label.fontMetrics().horizontalAdvance(label.text()) &&
                        ui.Panel1->contentsRect().contains(label.geometry());
                // What a user might try meanwhile: step, close, raise the rate. The checks after
                // the save show that none of it took effect.
                QTest::mouseClick(ui.StepBtn, Qt::LeftButton);
                QTest::mouseClick(ui.CloseBtn, Qt::LeftButton);
                QTest::keyClick(ui.FrameRateEdit, Qt::Key_Up);
                // Sent while the first status is still the only one seen, so the save is stopped
                // near its start and not close to its end.
                if (c.stop && seen.size() == 1)
                    QTest::keyClick(&form, Qt::Key_Escape);
            });
            watch.start();
            // Returns when the save has ended, finished or stopped; the timer does its work inside
            // this call.
            ui.AVISaveBtn->click();
            watch.stop();

            QVERIFY2(!seen.isEmpty(), c.name);
            QVERIFY2(whole, c.name);
            QVERIFY2(seen.front() == U("保存中 1/1600 (Escで中止)"),
                     qPrintable(QString(c.name) + ": " + seen.front()));
            int last = 0;
            for (const QString& text : seen) {
                const QRegularExpressionMatch match = status.match(text);
                QVERIFY2(match.hasMatch(), qPrintable(QString(c.name) + ": " + text));
                // Numbers may be skipped but must rise, since the timer need not catch each of
                // them.
                QVERIFY2(match.captured(1).toInt() > last, qPrintable(text));
                last = match.captured(1).toInt();
            }
            // Nothing else happened meanwhile; afterwards the status line shows the frames again.
            QVERIFY2(form.isVisible(), c.name);
            // 10 is the rate stored for this window, so the Up keys sent to the edit were
            // swallowed.
            QVERIFY2(ui.FrameRateEdit->value() == 10, c.name);
            QVERIFY2(ui.AnimationBox->FrameIndex() == 0, c.name);
            QVERIFY2(!label.isVisible(), c.name);
            QVERIFY2(ui.ProcessLbl2->text() == "/1600", c.name);
            QVERIFY2(dialogs.Requests().size() == 1, c.name);
            QVERIFY2(dialogs.Requests()[0].text == U(c.want_message),
                     qPrintable(QString(c.name) + ": " + dialogs.Requests()[0].text));
            QVERIFY2(dialogs.Requests()[0].kind == MessageKind::Information, c.name);
            if (c.stop) {
                // This holds for the series too, which consists of many files: none of them may
                // remain.
                QVERIFY2(fs::is_empty(out.path()), c.name);
            } else {
                const test::VideoProbe probe = test::ProbeVideo(out.path() / c.want_read);
                QVERIFY2(probe.ok, qPrintable(QString(c.name) + ": " + probe.error.c_str()));
                QVERIFY2(probe.frames == 1600, c.name);
            }
        }
    }

    // What the dialog did not ask about, it is asked here: a name that got its extension from
    // the window, and the files of a series.
    void asksBeforeReplacingWhatTheDialogDidNotAskAbout() {
        struct Case {
            const char* name;
            const char* typed;
            const char* filter;
            const char* existing;
            QMessageBox::StandardButton answer;
            const char* question;
            bool replaced;
            int files; // in the folder afterwards
        };
        // In the GIF cases the typed clip has no extension, so the clash with clip.GIF arises only
        // once the window has added one. A series of two frames would write the numbers 0001 and
        // 0002, of which one exists; the question names that file and the number of files found.
        const Case cases[] = {
            {"a GIF, No", "clip", "GIFファイル (*.GIF)", "clip.GIF", QMessageBox::No,
             "clip.GIF は既に存在します。\n上書きしますか", false, 1},
            {"a GIF, Yes", "clip", "GIFファイル (*.GIF)", "clip.GIF", QMessageBox::Yes,
             "clip.GIF は既に存在します。\n上書きしますか", true, 1},
            {"a series, No", "clip.png", nullptr, "clip0002.png", QMessageBox::No,
             "clip0002.png など 1 個のファイルが既に存在します。\n上書きしますか", false, 1},
            {"a series, Yes", "clip", "連番PNGファイル (*.PNG)", "clip0001.PNG", QMessageBox::Yes,
             "clip0001.PNG など 1 個のファイルが既に存在します。\n上書きしますか", true, 2},
        };
        for (const Case& c : cases) {
            TestWindow window({.archive = Fixa(), .run = AnimRun(2)});
            QVERIFY2(window.ready, c.name);
            auto [form, ui, dialogs] = window.Parts();
            test::TempDir out;
            const fs::path existing = out.path() / c.existing;
            test::WriteFileBytes(existing, {1, 2, 3});
            // Answers the window's own question, which comes after the save dialog has returned.
            dialogs.Answer(c.answer);
            dialogs.AnswerSave(QString::fromStdString((out.path() / c.typed).string()),
                               c.filter == nullptr ? QString() : U(c.filter));
            ui.AVISaveBtn->click();
            QVERIFY2(!dialogs.Requests().isEmpty(), c.name);
            QVERIFY2(dialogs.Requests()[0].text == U(c.question),
                     qPrintable(QString(c.name) + ": " + dialogs.Requests()[0].text));
            QVERIFY2(dialogs.Requests()[0].buttons == (QMessageBox::Yes | QMessageBox::No), c.name);
            // Three bytes are no picture or film, so a save that goes through is sure to change
            // them.
            const bool unchanged =
                test::ReadFileBytes(existing) == std::vector<std::uint8_t>{1, 2, 3};
            QVERIFY2(unchanged != c.replaced, c.name);
            // A series that was saved has two files, the old name rewritten and the other number
            // beside it; a refused one leaves the single old file.
            QVERIFY2(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()) ==
                         c.files,
                     c.name);
            // The question, and after a Yes also the message that the save is done; a No ends
            // without a further message.
            QVERIFY2(dialogs.Requests().size() == (c.replaced ? 2 : 1), c.name);
        }
    }

    // A last-frame number of four digits shows whole, and so does the first; the captions and
    // edits keep clear of each other inside the panel.
    void frameNumbersOfFourDigitsShowWhole() {
        TestWindow window({.cell_width = 128,
                           .cell_height = 96,
                           .archive = packed_,
                           .sheet = kBig640,
                           .show = true});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        // 1600 frames raise the frame-count question, and without a Yes the cut would not take
        // place.
        dialogs.Answer(QMessageBox::Yes);
        ui.SelectWidthList->setEditText("16");
        ui.SelectHeightList->setEditText("12");
        form.SelectWidthListExit(ui.SelectWidthList);
        QCOMPARE(ui.AnimationBox->FrameCount(), 1600);
        // The cut leaves the top edit at 1, so it is given four digits here; the last edit already
        // holds 1600.
        ui.TopFrameEdit->setValue(1600);
        QCoreApplication::processEvents();
        for (QSpinBox* edit : {ui.TopFrameEdit, ui.LastFrameEdit}) {
            const QLineEdit* text = edit->findChild<QLineEdit*>();
            QVERIFY(text != nullptr);
            // The spin box's text() includes a prefix or suffix, so equal texts mean that the
            // number stands alone in the field.
            QCOMPARE(text->text(), QString("1600"));
            QCOMPARE(edit->text(), QString("1600"));
            // A line edit keeps two pixels free at either side of its text.
            QVERIFY2(text->width() >= text->fontMetrics().horizontalAdvance("1600") + 4,
                     qPrintable(edit->objectName()));
            QVERIFY2(ui.SetteiPnl->contentsRect().contains(edit->geometry()),
                     qPrintable(edit->objectName()));
            QVERIFY2(form.rect().contains(QRect(edit->mapTo(&form, QPoint(0, 0)), edit->size())),
                     qPrintable(edit->objectName()));
        }
        // Three neighbours on one row: the top edit, the caption of the last edit and that edit.
        QVERIFY(!ui.TopFrameEdit->geometry().intersects(ui.Label2->geometry()));
        QVERIFY(!ui.Label2->geometry().intersects(ui.LastFrameEdit->geometry()));
        QVERIFY(ui.Label2->width() >=
                ui.Label2->fontMetrics().horizontalAdvance(ui.Label2->text()));
    }

    // Picking a size from a list's drop-down cuts at once; leaving the list afterwards, with
    // nothing changed, cuts nothing again.
    void pickingASizeFromTheDropDownCutsAtOnce() {
        TestWindow window({.cell_width = 32,
                           .cell_height = 24,
                           .archive = Fixa(),
                           .sheet = kCells96,
                           .show = true});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        ui.SelectWidthList->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(ui.SelectWidthList->hasFocus());
        QCOMPARE(ui.AnimationBox->FrameCount(), 6);

        ui.SelectWidthList->showPopup();
        QAbstractItemView* view = ui.SelectWidthList->view();
        QTRY_VERIFY(view->isVisible());
        // Picked in the popup's own view and confirmed with a key, as a user would do it;
        // setCurrentIndex on the list itself is a change from code and does not cut.
        const QModelIndex item = view->model()->index(ui.SelectWidthList->findText("48"), 0);
        view->setCurrentIndex(item);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(ui.SelectWidthList->currentText(), QString("48"));
        QCOMPARE(ui.AnimationBox->FrameCount(), 4); // 48 x 24: 2 x 2, before the focus moves
        QCOMPARE(form.StoredCellWidth(), 48);

        // Serves as a marker: a cut sets the range back to 1, so a 3 that lasts shows that none
        // took place.
        ui.TopFrameEdit->setValue(3);
        // The width list and then the height list lose the focus, so the exit handler runs for
        // both.
        ui.SelectHeightList->setFocus(Qt::TabFocusReason);
        ui.TopFrameEdit->setFocus(Qt::TabFocusReason);
        QCOMPARE(ui.TopFrameEdit->value(), 3); // no new cut reset the range
        QVERIFY(dialogs.Requests().isEmpty());
    }

    // The frame-count question comes once per change of the sizes, not at every leaving.
    void theFrameCountQuestionComesOncePerChange() {
        TestWindow window(
            {.cell_width = 128, .cell_height = 96, .archive = packed_, .sheet = kBig640});
        QVERIFY2(window.ready, window.failure);
        auto [form, ui, dialogs] = window.Parts();
        // 10 x 96 gives 64 * 5 = 320 frames. The No keeps the 25 frames, but the refused sizes
        // count as asked about, so leaving with the same texts stays silent.
        dialogs.Answer(QMessageBox::No);
        ui.SelectWidthList->setEditText("10");
        form.SelectWidthListExit(ui.SelectWidthList);
        QCOMPARE(dialogs.Requests().size(), 1);
        // Leaving again, either list, with nothing changed: no question, no cut.
        form.SelectWidthListExit(ui.SelectWidthList);
        form.SelectWidthListExit(ui.SelectHeightList);
        QCOMPARE(dialogs.Requests().size(), 1);
        QCOMPARE(ui.AnimationBox->FrameCount(), 25);
        // A change asks again; Yes cuts, and leaving afterwards asks nothing.
        dialogs.Answer(QMessageBox::Yes);
        // The width still says 10, so the new count is 64 * 10 = 640.
        ui.SelectHeightList->setEditText("48");
        form.SelectWidthListExit(ui.SelectHeightList);
        QCOMPARE(dialogs.Requests().size(), 2);
        QCOMPARE(dialogs.Requests()[1].text, U("フレーム数が 640 になります。\n続行しますか"));
        QCOMPARE(ui.AnimationBox->FrameCount(), 640);
        // A new cut would put this back to 1, so the 5 that remains shows that the two exits below
        // did nothing.
        ui.TopFrameEdit->setValue(5);
        form.SelectWidthListExit(ui.SelectHeightList);
        form.SelectWidthListExit(ui.SelectWidthList);
        QCOMPARE(dialogs.Requests().size(), 2);
        QCOMPARE(ui.TopFrameEdit->value(), 5);
        // Back to a size already cut before is a change too: it cuts without asking.
        ui.SelectWidthList->setEditText("128");
        ui.SelectHeightList->setEditText("96");
        form.SelectWidthListExit(ui.SelectWidthList);
        QCOMPARE(dialogs.Requests().size(), 2);
        QCOMPARE(ui.AnimationBox->FrameCount(), 25);
    }

    void theMainWindowsAnimationCommand() {
        struct Case {
            const char* name;
            std::vector<int> lines; // the last one is the focused line
            int shows;
            const char* message; // the one message shown, or null
            int frames;          // frames of the box afterwards
        };
        const char* inappropriate = "不適切なＣＧが含まれています。\n\n複数枚数のＣＧでアニメーショ"
                                    "ンをさせるときはすべての\n"
                                    "ＣＧの大きさが正しくなければなりません。確認して下さい。";
        const char* too_many = "アニメーションには 2 から 9 個のファイルを選んでください";
        // The number of lines is looked at first: ten or more get the count message whatever they
        // hold. From two to nine lines the pictures decide, so nine mixed ones get the other
        // message. No line at all, or a single one that is no picture, ends without a message.
        const Case cases[] = {
            {"nothing selected", {}, 0, nullptr, 0},
            {"one sheet", {kCells96 - 1}, 1, nullptr, 6},
            {"one sound", {kBeep - 1}, 0, nullptr, 0},
            {"three equal pictures", {kAnim1 - 1, kAnim1, kAnim1 + 1}, 1, nullptr, 3},
            {"listed in any order", {kAnim1 + 1, kAnim1 - 1}, 1, nullptr, 2},
            {"one of another size", {kAnim1 - 1, kAnim1, kAnimTall - 1}, 0, inappropriate, 0},
            {"a sound among them", {kAnim1 - 1, kBeep - 1}, 0, inappropriate, 0},
            {"nine lines", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, inappropriate, 0},
            {"ten lines are refused", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, too_many, 0},
            {"ten equal-sized lines are refused",
             {kAnim1 - 1, kAnim1, kAnim1 + 1, 0, 1, 2, 3, 4, 5, 6},
             0,
             too_many,
             0},
            {"every line", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 0, too_many, 0},
        };
        for (const Case& c : cases) {
            StoreAnimationInfo(32, 24, 10);
            test::MainWindowHarness window;
            // Set once the harness exists and before the archive is opened, as the VSP sheet is
            // decoded through it.
            PluginInfo.VspPlugin = (test::BinDir() / kVspPluginName).string();
            window.Open(test::FixturePath(kFixa));
            TAnimationForm form;
            // The command finds the animation window through this global, so it points at the
            // local form and is cleared when the case ends.
            WindowGlobal animation_global(AnimationForm, form);
            // Closes the window as soon as the command shows it; the modal showing would otherwise
            // not end.
            ShowWatcher watcher(form);
            QListWidget* list = window.ui().InnerListBox;
            list->clearSelection();
            // Select adds the line to the selection and makes it the current one, so earlier lines
            // stay selected while the focus moves on.
            for (const int line : c.lines)
                list->setCurrentRow(line, QItemSelectionModel::Select);

            window.form->AnimationBtnClick();
            // A refusal has to come before the showing, so the count is 0 and the box of the new
            // form still has no frames.
            QVERIFY2(watcher.shows == c.shows, c.name);
            QVERIFY2(form.Controls().AnimationBox->FrameCount() == c.frames, c.name);
            if (c.message == nullptr) {
                QVERIFY2(window.dialogs.Requests().isEmpty(), c.name);
            } else {
                QVERIFY2(window.dialogs.Requests().size() == 1, c.name);
                QVERIFY2(window.dialogs.Requests()[0].text == U(c.message), c.name);
                QVERIFY2(window.dialogs.Requests()[0].kind == MessageKind::Error, c.name);
            }
            // A single line stays the one selected, whether the window was shown or not.
            if (c.lines.size() == 1) {
                QVERIFY2(list->selectedItems().size() == 1, c.name);
                QVERIFY2(list->row(list->selectedItems()[0]) == c.lines[0], c.name);
            }
        }
    }

    // The command shows the focused line's entry, also when another line is the one selected
    // (a Ctrl+click took the focused line's selection away). When that entry cannot be read,
    // the error leaves the command, the window stays hidden, and the line of the archive's
    // current entry is selected, as after a showing.
    void theAnimationCommandSelectsTheEntryItCouldNotRead() {
        test::TempDir folder;
        std::vector<std::uint8_t> bytes = test::BuildAld({
            {"GOOD.PMS", test::ManifestEntryBytes(kFixa, kAnim1)},
            {"CUT.PMS", test::ManifestEntryBytes(kFixa, kAnim1 + 1)},
        });
        // Overwrites four bytes within the second entry so that it can no longer be read; the
        // first entry stays whole, and the error can still name the second.
        test::PutBytes(bytes, test::AldEntryOffset(bytes, 2) + 4, {0xF0, 0xFF, 0xFF, 0x7F});
        test::WriteFileBytes(folder.path() / "CUT.ALD", bytes);
        test::MainWindowHarness window;
        window.Open(folder.path() / "CUT.ALD");
        TAnimationForm form;
        WindowGlobal animation_global(AnimationForm, form);
        ShowWatcher watcher(form);
        QListWidget* list = window.ui().InnerListBox;
        list->clearSelection();
        list->item(0)->setSelected(true);
        list->selectionModel()->setCurrentIndex(list->model()->index(1, 0),
                                                QItemSelectionModel::NoUpdate);
        QVERIFY(!list->item(1)->isSelected());

        QString error;
        try {
            // The error is expected to come out of the command. If the command swallowed it, the
            // text would stay empty and the next check would fail.
            window.form->AnimationBtnClick();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QVERIFY2(error.contains("CUT.PMS"), qPrintable(error));
        QCOMPARE(watcher.shows, 0);
        QCOMPARE(Archive->Index(), 2);
        QVERIFY(list->item(1)->isSelected());
        QVERIFY(list->item(0)->isSelected());
    }

    void theAnimationButtonOpensTheWindow() {
        StoreAnimationInfo(32, 24, 10);
        test::MainWindowHarness window;
        PluginInfo.VspPlugin = (test::BinDir() / kVspPluginName).string();
        test::TempDir out;
        window.form->SetOutputFolder(QString::fromStdString(out.path().string()));
        window.Open(test::FixturePath(kFixa));
        WindowGlobal main_global(MainForm, *window.form);
        TAnimationForm form;
        WindowGlobal animation_global(AnimationForm, form);
        QListWidget* list = window.ui().InnerListBox;
        list->setCurrentRow(kGrid160 - 1);
        // Setting the row from code is no click, so the click handler is called by hand before the
        // state of the animation button is checked.
        window.form->InnerListBoxClick();
        QVERIFY(window.ui().AnimationBtn->isEnabled());

        // The save dialog proposes the main window's output folder.
        window.dialogs.AnswerSave({});
        bool shown = false;
        // Queued before the click, since the click returns only when the window is closed. The
        // callback runs inside that modal loop, presses the save button and then ends the loop
        // with the close button.
        QTimer::singleShot(0, &form, [&] {
            shown = form.isVisible();
            form.Controls().AVISaveBtn->click();
            form.Controls().CloseBtn->click();
        });
        window.ui().AnimationBtn->click();
        QVERIFY(shown);
        QCOMPARE(form.windowTitle(), QString("GRID160.PMS"));
        // 160 / 40 = 4 columns and 90 / 30 = 3 rows.
        QCOMPARE(form.Controls().AnimationBox->FrameCount(), 4 * 3);
        QCOMPARE(window.dialogs.SaveRequests().size(), 1);
        // The name of the sheet with the first type's extension, in the folder set on the main
        // window above.
        QCOMPARE(window.dialogs.SaveRequests()[0].initial_path,
                 QString::fromStdString((out.path() / "GRID160.AVI").string()));
    }

    void writesTheSettingsAtEveryClose() {
        StoreAnimationInfo(128, 128, 10);
        // The forms are made by hand in this test, because the first has to be gone before the
        // next one reads the settings.
        Archive = std::make_unique<TUnAld>(Fixa());
        {
            TAnimationForm form;
            Ui::TAnimationForm& ui = form.Controls();
            RecordingDialogs dialogs;
            ScopedDialogSeam use(dialogs);
            bool was_modal = false;
            // ShowForImage blocks until the window closes, so the edits and the closing are queued
            // to run inside it.
            QTimer::singleShot(0, &form, [&] {
                was_modal = form.isVisible() && form.isModal();
                ui.SelectWidthList->setEditText("32");
                ui.SelectHeightList->setEditText("24");
                form.SelectWidthListExit(ui.SelectHeightList);
                ui.FrameRateEdit->setValue(7);
                ui.CloseBtn->click();
            });
            // True tells that the entry could be shown, not how the window was closed: the button
            // here and Esc below give the same result.
            QVERIFY(form.ShowForImage(kCells96));
            QVERIFY(was_modal);
            QVERIFY(!form.isVisible());
            TRegAnimationInfo stored;
            LoadAnimationInfo(stored);
            QCOMPARE(stored.Width, 32);
            QCOMPARE(stored.Height, 24);
            QCOMPARE(stored.FrameRate, 7);

            // Closing again writes again, also with Esc.
            QTimer::singleShot(0, &form, [&] {
                ui.FrameRateEdit->setValue(3);
                QTest::keyClick(&form, Qt::Key_Escape);
            });
            // The same form is shown a second time, which proves that the settings are written at
            // the close and not just when the form is destroyed.
            QVERIFY(form.ShowForImage(kGrid160));
            LoadAnimationInfo(stored);
            // 32 divides 160 and is kept. The heights offered for 90 are 15, 18, 30, 45 and 90, so
            // the item at 5 / 2 = 2 is 30.
            QCOMPARE(stored.Width, 32);
            QCOMPARE(stored.Height, 30); // 24 is no divisor of 90: the middle item was cut
            QCOMPARE(stored.FrameRate, 3);
            QVERIFY(dialogs.Requests().isEmpty());
        }
        // The next start reads them back.
        TAnimationForm next;
        QCOMPARE(next.Controls().FrameRateEdit->value(), 3);
        // The stored width 32 is offered for 96 and is taken. The stored height is 30 by now,
        // which is no divisor of 48, so the middle one of 12, 16, 24 and 48, at index 2, gives the
        // 24.
        QVERIFY(next.PrepareForImage(kCells96));
        QCOMPARE(next.Controls().SelectWidthList->currentText(), QString("32"));
        QCOMPARE(next.Controls().SelectHeightList->currentText(), QString("24"));
        QCOMPARE(next.Controls().AnimationBox->FrameCount(), 6);
    }
};

} // namespace tessaly

// moc's output is included after the class because the class is defined in this source file and
// not in a header.
TESSALY_GUI_TEST_MAIN(tessaly::AnimatinTest)
#include "AnimationWindow_test.moc"
