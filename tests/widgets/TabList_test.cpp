/*
 * Checks a list box that draws tabs at settable stops, together with the string list and integer
 * array behind them, from the rounding of units up to painted pixels and key handling. The list
 * operations are tables of steps: small builders make the steps, Run plays them against a fresh
 * box, and the test compares lines, stored units and the stops handed to the window. Stops go in
 * as pixel text, are kept in dialog units and are read back as pixels, so a value can change on
 * the round trip. The painting and key tests wait for a shown window first.
 */
#include "support/gui/GuiTest.h"
#include "widgets/TabList.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <vector>

namespace tessaly {
namespace {

using Units = std::vector<std::int32_t>;

// Reads the units through Tabs().Get, one per line counted by Count(), so a test sees the stored
// values before they are turned back into pixel text.
std::vector<std::int32_t> TabsOf(const TTabListStrings& list) {
    std::vector<std::int32_t> tabs;
    for (int i = 0; i < list.Count(); ++i) {
        tabs.push_back(list.Tabs().Get(i));
    }
    return tabs;
}

// One step of a case: an operation on the list, or a look at the list box in between.
struct Step {
    enum Kind { Assign, Add, Insert, Delete, Clear, Begin, End, ExpectWindow, ExpectGet };
    Kind kind = Add;
    int index = 0;
    QString text;
    QStringList lines;       // Assign
    Units window;            // ExpectWindow
    // The position the new line is to get, which is the count before the call, or -1 when empty
    // text adds nothing. It is compared only if Add returns, so it does not matter in a case that
    // expects an error.
    int want_add_result = 0; // Add
};

Step MakeStep(Step::Kind kind, int index = 0, QString text = {}) {
    Step step;
    step.kind = kind;
    step.index = index;
    step.text = std::move(text);
    return step;
}
Step AssignLines(QStringList lines) {
    Step step = MakeStep(Step::Assign);
    step.lines = std::move(lines);
    return step;
}
Step AddText(QString text, int want_result) {
    Step step = MakeStep(Step::Add, 0, std::move(text));
    step.want_add_result = want_result;
    return step;
}
Step InsertAt(int index, QString text) {
    return MakeStep(Step::Insert, index, std::move(text));
}
Step DeleteAt(int index) {
    return MakeStep(Step::Delete, index);
}
Step ClearAll() {
    return MakeStep(Step::Clear);
}
Step BeginUpdate() {
    return MakeStep(Step::Begin);
}
Step EndUpdate() {
    return MakeStep(Step::End);
}
Step WindowIs(Units window) {
    Step step = MakeStep(Step::ExpectWindow);
    step.window = std::move(window);
    return step;
}
Step GetIs(int index, QString text) {
    return MakeStep(Step::ExpectGet, index, std::move(text));
}

// Runs the steps; the text of the error that a step raised, if any (later steps do not run).
std::optional<QString> Run(TTabListBox& box, const std::vector<Step>& steps, QString& failure) {
    // Taken once, before the first step, and used after Assign too, so the cases rely on the box
    // refilling the same list object instead of making a new one.
    TTabListStrings& list = box.TabStops();
    for (const Step& step : steps) {
        try {
            switch (step.kind) {
            case Step::Assign:
                box.SetTabStops(step.lines);
                break;
            case Step::Add: {
                const int result = list.Add(step.text);
                if (result != step.want_add_result) {
                    // A mismatch is noted and the steps go on; a later mismatch overwrites the
                    // text, so the last one is reported.
                    failure = QString("Add(%1) gave %2").arg(step.text).arg(result);
                }
                break;
            }
            case Step::Insert:
                list.Insert(step.index, step.text);
                break;
            case Step::Delete:
                list.Delete(step.index);
                break;
            case Step::Clear:
                list.Clear();
                break;
            case Step::Begin:
                list.BeginUpdate();
                break;
            case Step::End:
                list.EndUpdate();
                break;
            case Step::ExpectWindow:
                if (box.WindowTabStops() != step.window) {
                    failure = "window stops differ in between";
                }
                break;
            case Step::ExpectGet:
                if (list.Get(step.index) != step.text) {
                    failure = QString("Get(%1) gave %2").arg(step.index).arg(list.Get(step.index));
                }
                break;
            }
        } catch (const ListError& error) {
            // Other exception types pass through to the test. The text is read as UTF-8 because
            // the messages it is compared with are Japanese.
            return QString::fromUtf8(error.what());
        }
    }
    return std::nullopt;
}

// The leftmost dark pixel of a row, as the list box paints it; -1 when the row is blank.
int LeftmostInk(TTabListBox& box, int row) {
    const QImage image = box.viewport()->grab().toImage();
    const QRect rect = box.visualItemRect(box.item(row));
    // Columns are the outer loop, so the first dark pixel found has the smallest x, whatever its
    // height in the row.
    for (int x = rect.left(); x <= rect.right(); ++x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            // Counts on dark text on a light background: a grey value below 128 is ink, and the
            // pale edge pixels of smoothed letters are not.
            if (qGray(image.pixel(x, y)) < 128) {
                return x;
            }
        }
    }
    return -1;
}

} // namespace

// Qt Test runs the private slots one after another. The slots that need a box make their own, so
// no stops or focus carry over.
class TabListTest : public QObject {
    Q_OBJECT

private slots:
    void roundingGoesHalfToEven() {
        struct Case {
            std::int64_t n, d, want;
        };
        // An exact half goes to the even neighbour on both sides of zero: 204/8 = 25.5 gives 26
        // and 196/8 = 24.5 gives 24, as -204/8 gives -26 and -196/8 gives -24. Other values go to
        // the nearest: 200/7 = 28.57 gives 29.
        const Case cases[] = {
            {200, 8, 25}, {204, 8, 26}, {196, 8, 24}, {-204, 8, -26}, {-196, 8, -24}, {200, 7, 29},
            {203, 4, 51}, {0, 7, 0},    {-1, 4, 0},   {-3, 4, -1},    {6, 4, 2},      {10, 4, 2},
        };
        for (const Case& c : cases) {
            QVERIFY2(RoundHalfToEven(c.n, c.d) == c.want,
                     qPrintable(QString("%1/%2").arg(c.n).arg(c.d)));
        }
        // A dialog unit is a quarter of the base unit: 50 pixels at base 7 are 200/7 = 28.57, so
        // 29 units, and these are 203/4 = 50.75, so 51 pixels. The way there and back need not
        // return the number it started from.
        QCOMPARE(PixelsToDialogUnits(50, 7), 29);
        QCOMPARE(DialogUnitsToPixels(29, 7), 51);
    }

    void stringListOperations() {
        struct Case {
            const char* name;
            int base_unit;
            std::vector<Step> steps;
            const char* want_error; // raised by the last step that ran, or null
            QStringList want_lines;
            Units want_tabs;
            Units want_window;
        };
        // At base 8 a unit is two pixels, so 50 is kept as 25, while 51 is 204/8 = 25.5, kept as
        // 26 and read back as 52. The text 2147483647 at base 1 would be four times that in units,
        // beyond 32 bits. The text 5O ends in a letter. A refused operation leaves the list as it
        // was, except that Assign keeps the lines before the bad one. Get outside the list gives
        // the text -1 instead of raising.
        const Case cases[] = {
            {"one line 50 at b = 8", 8, {AssignLines({"50"})}, nullptr, {"50"}, {25}, {25}},
            {"51 rounds to the even 26", 8, {AddText("51", 0)}, nullptr, {"52"}, {26}, {26}},
            {"b = 7 reads 50 back as 51", 7, {AddText("50", 0)}, nullptr, {"51"}, {29}, {29}},
            {"negative stop", 8, {AddText("-10", 0)}, nullptr, {"-10"}, {-5}, {-5}},
            {"zero stop", 8, {AddText("0", 0)}, nullptr, {"0"}, {0}, {0}},
            {"Add returns the old count",
             8,
             {AddText("50", 0), AddText("100", 1), AddText("150", 2)},
             nullptr,
             {"50", "100", "150"},
             {25, 50, 75},
             {25, 50, 75}},
            {"empty text adds nothing",
             8,
             {AssignLines({"50"}), AddText("", -1)},
             nullptr,
             {"50"},
             {25},
             {25}},
            {"text that is no number",
             8,
             {AssignLines({"50"}), AddText("5O", 0)},
             "Tabの設定値が範囲外です",
             {"50"},
             {25},
             {25}},
            {"too large for 32 bits",
             1,
             {AddText("2147483647", 0)},
             "Tabの設定値が範囲外です",
             {},
             {},
             {}},
            {"Get outside the list",
             8,
             {AssignLines({"50"}), GetIs(3, "-1"), GetIs(-1, "-1"), GetIs(1, "-1"), GetIs(0, "50")},
             nullptr,
             {"50"},
             {25},
             {25}},
            {"Insert at Count appends",
             8,
             {AssignLines({"50"}), InsertAt(1, "80")},
             nullptr,
             {"50", "80"},
             {25, 40},
             {25, 40}},
            {"Insert at 0 moves the rest up",
             8,
             {AssignLines({"50", "80"}), InsertAt(0, "20")},
             nullptr,
             {"20", "50", "80"},
             {10, 25, 40},
             {10, 25, 40}},
            {"Insert beyond Count",
             8,
             {AssignLines({"50"}), InsertAt(2, "80")},
             "Indexが範囲外です",
             {"50"},
             {25},
             {25}},
            {"Insert at a negative index",
             8,
             {AssignLines({"50"}), InsertAt(-1, "80")},
             "Indexが範囲外です",
             {"50"},
             {25},
             {25}},
            {"Insert of no number",
             8,
             {AssignLines({"50"}), InsertAt(0, "x")},
             "Tabの設定値が範囲外です",
             {"50"},
             {25},
             {25}},
            {"Delete on an empty list", 8, {DeleteAt(0)}, "Indexが範囲外です", {}, {}, {}},
            {"Delete moves the rest down",
             8,
             {AssignLines({"50", "80", "100"}), DeleteAt(0)},
             nullptr,
             {"80", "100"},
             {40, 50},
             {40, 50}},
            {"Delete at Count",
             8,
             {AssignLines({"50"}), DeleteAt(1)},
             "Indexが範囲外です",
             {"50"},
             {25},
             {25}},
            {"Delete at a negative index",
             8,
             {AssignLines({"50"}), DeleteAt(-1)},
             "Indexが範囲外です",
             {"50"},
             {25},
             {25}},
            {"Clear gives the default stops",
             8,
             {AssignLines({"50", "80"}), ClearAll()},
             nullptr,
             {},
             {},
             {}},
            {"Clear in a bracket acts at once, adds wait for the end",
             8,
             {AssignLines({"50"}), BeginUpdate(), ClearAll(), WindowIs({}), AddText("80", 0),
              AddText("100", 1), WindowIs({}), EndUpdate()},
             nullptr,
             {"80", "100"},
             {40, 50},
             {40, 50}},
            {"only the outermost bracket hands the stops on",
             8,
             {BeginUpdate(), BeginUpdate(), AddText("50", 0), EndUpdate(), WindowIs({}),
              EndUpdate()},
             nullptr,
             {"50"},
             {25},
             {25}},
            {"an unmatched end changes nothing",
             8,
             {AddText("50", 0), EndUpdate(), AddText("80", 1)},
             nullptr,
             {"50", "80"},
             {25, 40},
             {25, 40}},
            {"Assign replaces the stops",
             8,
             {AssignLines({"50", "80"}), AssignLines({"16"})},
             nullptr,
             {"16"},
             {8},
             {8}},
            {"Assign stops at a bad line and closes its bracket",
             8,
             {AssignLines({"50", "x", "80"})},
             "Tabの設定値が範囲外です",
             {"50"},
             {25},
             {25}},
        };
        // The base unit is set before the steps, because the conversion of each line depends on
        // it.
        for (const Case& c : cases) {
            TTabListBox box;
            box.SetDialogBaseUnit(c.base_unit);
            QString failure;
            const std::optional<QString> error = Run(box, c.steps, failure);
            QVERIFY2(failure.isEmpty(), qPrintable(QString(c.name) + ": " + failure));
            if (c.want_error == nullptr) {
                QVERIFY2(!error, qPrintable(QString(c.name) + ": " + error.value_or("")));
            } else {
                // An absent error compares unequal to the text, so a case that succeeds against
                // expectation fails here as well.
                QVERIFY2(error == QString::fromUtf8(c.want_error), c.name);
            }
            QVERIFY2(box.TabStops().Strings() == c.want_lines,
                     qPrintable(QString(c.name) + ": " + box.TabStops().Strings().join(',')));
            QVERIFY2(TabsOf(box.TabStops()) == c.want_tabs, c.name);
            QVERIFY2(box.WindowTabStops() == c.want_window, c.name);
            // Holds after errors too: a bracket left open by a failed Assign would keep later
            // changes from the window.
            QVERIFY2(!box.TabStops().Updating(), c.name);
        }
    }

    void assigningHandsTheStopsOnOnce() {
        TTabListBox box;
        box.SetDialogBaseUnit(8);
        // Counted as a difference, so hand-overs made while the box was set up do not matter.
        const int before = box.WindowTabStopUpdates();
        box.SetTabStops({"50", "80", "100"});
        // The clear at once, then the one hand-over at the end of the bracket.
        QCOMPARE(box.WindowTabStopUpdates() - before, 2);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(box.WindowTabStops(), (Units{25, 40, 50}));

        // The property, as a form design sets it.
        QVERIFY(box.setProperty("TabStops", QStringList{"50"}));
        QCOMPARE(box.property("TabStops").toStringList(), QStringList{"50"});
        QCOMPARE(box.WindowTabStops(), Units{25});
    }

    void tabArrayStoresLittleEndianAndRefusesNegativeIndexes() {
        TTabArray array(1);
        // Set beyond the end makes the array grow: from one element, setting index 2 gives three,
        // with index 1 filled with 0.
        array.Set(0, 0x01020304);
        array.Set(2, -2);
        QCOMPARE(array.Size(), 3);
        QCOMPARE(array.Get(0), 0x01020304);
        QCOMPARE(array.Get(1), 0);
        QCOMPARE(array.Get(2), -2);
        // Four bytes an element, lowest first: 0x01020304 is 4, 3, 2, 1, the untouched element is
        // four zeros, and -2 in two's complement is 0xFE, 0xFF, 0xFF, 0xFF.
        const std::vector<std::uint8_t> bytes(array.Bytes().begin(), array.Bytes().end());
        QCOMPARE(bytes,
                 (std::vector<std::uint8_t>{4, 3, 2, 1, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
        for (const auto& operation : std::vector<std::function<void()>>{
                 [&] { array.Get(-1); }, [&] { array.Set(-1, 5); }}) {
            try {
                operation();
                // Reached only when the operation returned, which means that the negative index
                // was accepted.
                QFAIL("no range error");
            } catch (const RangeError& error) {
                QCOMPARE(QString::fromUtf8(error.what()), QString("インデックスが０以下です"));
            }
        }
        QCOMPARE(array.Size(), 3);
    }

    void baseUnitIsTheFontsAverageCharacterWidthUnlessSet() {
        TTabListBox box;
        // The lower bound of 1 keeps the base unit usable as a divisor for a font that reports no
        // width.
        QCOMPARE(box.DialogBaseUnit(), std::max(1, box.fontMetrics().averageCharWidth()));
        box.SetDialogBaseUnit(7);
        QCOMPARE(box.DialogBaseUnit(), 7);
        // Zero is no base unit of its own; it drops the 7 and goes back to the font's width.
        box.SetDialogBaseUnit(0);
        QCOMPARE(box.DialogBaseUnit(), std::max(1, box.fontMetrics().averageCharWidth()));
    }

    void tabsAreDrawnAtTheStops() {
        struct Case {
            const char* name;
            QStringList stops; // empty: cleared, the default stops
            QString text;
            int want_offset; // pixels right of where the text starts
        };
        // At base 8, 32 units are 32 * 8 / 4 = 64 pixels. A lone stop is an interval, so the
        // second tab lands at 100, while several stops are positions used in turn.
        const Case cases[] = {
            {"default stops every 32 units", {}, "\tH", 64},
            {"one stop", {"50"}, "\tH", 50},
            {"one stop repeats", {"50"}, "\t\tH", 100},
            {"several stops, the first", {"20", "80"}, "\tH", 20},
            {"several stops, each once", {"20", "80"}, "\t\tH", 80},
        };
        for (const Case& c : cases) {
            TTabListBox box;
            box.resize(300, 100);
            box.SetDialogBaseUnit(8);
            box.SetTabStops(c.stops);
            box.addItem("H\t"); // the text's start: drawn through the tab path, no tab before H
            box.addItem(c.text);
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            const int origin = LeftmostInk(box, 0);
            const int shifted = LeftmostInk(box, 1);
            QVERIFY2(origin >= 0 && shifted >= 0, c.name);
            // Both rows paint the same letter, so the item's margin and the letter's own blank
            // left edge cancel out in the difference.
            QVERIFY2(shifted - origin == c.want_offset,
                     qPrintable(QString("%1: %2").arg(c.name).arg(shifted - origin)));
        }
    }

    void nextTabPositionCases() {
        TTabListBox box;
        box.SetDialogBaseUnit(8);
        struct Case {
            QStringList stops;
            int x, want;
        };
        // The next stop lies strictly to the right: at 49 it is 50, at 50 it is 100. Among several
        // stops the nearest one beyond x counts, whatever their order, so 80, 20 gives 20 from 0.
        // A lone stop of zero or below cannot move the text on, and the default interval of 64
        // pixels steps in.
        const Case cases[] = {
            {{"50"}, 0, 50},       {{"50"}, 49, 50}, {{"50"}, 50, 100},
            {{}, 0, 64},           {{}, 64, 128},    {{"20", "80"}, 20, 80},
            {{"80", "20"}, 0, 20}, {{"0"}, 10, 64},  {{"-10"}, 10, 64},
        };
        for (const Case& c : cases) {
            box.SetTabStops(c.stops);
            QVERIFY2(box.NextTabPosition(c.x) == c.want,
                     qPrintable(c.stops.join(',') + QString(" at %1").arg(c.x)));
        }
        box.SetTabStops({"20", "80"});
        // At the last of several stops there is no interval to repeat, so a tab moves on by the
        // width of a space.
        QCOMPARE(box.NextTabPosition(80), 80 + box.fontMetrics().horizontalAdvance(' '));
    }

    void itemsAreOneLineHigh() {
        TTabListBox box;
        box.addItem("CG0001.VSP             12,345");
        box.addItem("a\tb");
        // Exactly the font's height, without room added by the style, and a tab in the text
        // changes nothing.
        QCOMPARE(box.sizeHintForRow(0), box.fontMetrics().height());
        QCOMPARE(box.sizeHintForRow(1), box.fontMetrics().height());
    }

    void enterMovesTheFocusOnOrReachesTheList() {
        struct Case {
            const char* name;
            bool return_next;
            bool want_focus_moved;
        };
        const Case cases[] = {
            {"ReturnNext", true, true},
            {"no ReturnNext", false, false},
        };
        for (const Case& c : cases) {
            QWidget form;
            auto* layout = new QVBoxLayout(&form);
            auto* box = new TTabListBox(&form);
            auto* next = new QLineEdit(&form);
            layout->addWidget(box);
            layout->addWidget(next);
            box->addItems({"a", "b"});
            box->setCurrentRow(0);
            box->SetReturnNext(c.return_next);
            form.show();
            // A widget has the focus only in an active window, so the test waits for that before
            // it sends keys.
            QVERIFY(QTest::qWaitForWindowActive(&form));
            box->setFocus();
            QVERIFY(box->hasFocus());
            QSignalSpy activated(box, &QListWidget::activated);
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY2(next->hasFocus() == c.want_focus_moved, c.name);
            // The list's own handling of Enter activates the current line.
            QVERIFY2(activated.count() == (c.want_focus_moved ? 0 : 1), c.name);
        }
    }

    void enterInABoxOnNoFormReachesTheList() {
        TTabListBox box;
        // ReturnNext is left at its default. The box is the window itself, with no field beside it
        // to move to.
        box.addItems({"a", "b"});
        box.setCurrentRow(0);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QSignalSpy activated(&box, &QListWidget::activated);
        QTest::keyClick(&box, Qt::Key_Return);
        QCOMPARE(activated.count(), 1);
    }

    void keyboardMovesRunTheClickHandler() {
        TTabListBox box;
        box.addItems({"a", "b", "c"});
        box.setCurrentRow(0);
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box));
        QSignalSpy clicks(&box, &TTabListBox::OnClick);
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(box.currentRow(), 1);
        QCOMPARE(clicks.count(), 1);
        QTest::keyClick(&box, Qt::Key_Up);
        QTest::keyClick(&box, Qt::Key_Up); // already on the first line: no move, no click
        QCOMPARE(clicks.count(), 2);
        QTest::mouseClick(box.viewport(), Qt::LeftButton, {},
                          box.visualItemRect(box.item(2)).center());
        // A real mouse click counts once, not once for the changed row and again for the click.
        QCOMPARE(clicks.count(), 3);
    }
};

} // namespace tessaly

TESSALY_GUI_TEST_MAIN(tessaly::TabListTest)
#include "TabList_test.moc"
