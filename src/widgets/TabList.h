#pragma once

// TTabListBox: a list whose item texts may hold tab characters, expanded at column positions.
//
// The positions are lines of text, each a pixel offset, in `TabStops` (a TTabListStrings). The
// list keeps them in dialog units, a quarter of the dialog base unit b (the list font's average
// character width, or a value set for tests), and hands them to its drawing:
//   pixels -> units: nearest(pixels * 4 / b);  units -> pixels: nearest(b * units / 4),
// halves going to the even neighbour, so a value read back can differ from the one written
// (b = 7: 50 pixels are 29 units and read back as 51). One stop repeats at every multiple of its
// distance; several stops are each used once; with none, a stop every 32 units.

#include "base/Error.h"

#include <QListWidget>
#include <QStringList>
#include <QStyledItemDelegate>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tessaly {

class TTabListBox;

// A list operation with a bad index or value. The message is the text shown to the user.
class ListError : public Error {
public:
    using Error::Error;
};

// An element of a TTabArray at a negative index.
class RangeError : public Error {
public:
    using Error::Error;
};

// The messages' source texts; the errors carry them translated (context "tessaly::TTabListBox").
inline constexpr char kTabValueOutOfRange[] =
    QT_TRANSLATE_NOOP("tessaly::TTabListBox", "Tabの設定値が範囲外です");
inline constexpr char kIndexOutOfRange[] =
    QT_TRANSLATE_NOOP("tessaly::TTabListBox", "Indexが範囲外です");
inline constexpr char kNegativeIndex[] =
    QT_TRANSLATE_NOOP("tessaly::TTabListBox", "インデックスが０以下です");

// The distance of the default stops, in dialog units.
inline constexpr std::int32_t kDefaultTabStopUnits = 32;

// n / d rounded to the nearest integer, halves to the even neighbour; d > 0.
std::int64_t RoundHalfToEven(std::int64_t n, std::int64_t d);
// Throws ListError (kTabValueOutOfRange) when the result does not fit 32 bits.
std::int32_t PixelsToDialogUnits(std::int64_t pixels, int base_unit);
std::int64_t DialogUnitsToPixels(std::int64_t units, int base_unit);

// A growable array of 32-bit signed values stored back to back, little-endian, element i at
// byte 4 * i. Writing at or past the end grows it.
class TTabArray {
public:
    explicit TTabArray(int capacity);

    // An element never written reads as 0. A negative index throws RangeError.
    std::int32_t Get(int index) const;
    void Set(int index, std::int32_t value);
    // Element count that the memory holds.
    int Size() const { return static_cast<int>(memory_.size() / 4); }
    // The memory itself, for handing the stops on.
    std::span<const std::uint8_t> Bytes() const { return memory_; }

private:
    std::vector<std::uint8_t> memory_;
};

// The string list behind TTabListBox::TabStops: line i is stop i in pixels. Failed operations
// throw ListError and change nothing.
class TTabListStrings {
public:
    // `list_box` (not owned) receives the stops; may be null.
    explicit TTabListStrings(TTabListBox* list_box = nullptr);
    virtual ~TTabListStrings() = default;
    TTabListStrings(const TTabListStrings&) = delete;
    TTabListStrings& operator=(const TTabListStrings&) = delete;

    int Count() const { return count_; }
    bool Updating() const { return updating_; }
    const TTabArray& Tabs() const { return tabs_; }
    TTabListBox* ListBox() const { return list_box_; }

    // The stop in pixels as decimal text; "-1" for an index outside the list. Never throws.
    QString Get(int index) const;
    // Adds a stop given in pixels; the index of the new line. An empty text adds nothing and
    // gives -1.
    int Add(const QString& text);
    // 0 <= index <= Count(); at Count() it appends.
    void Insert(int index, const QString& text);
    void Delete(int index);
    // Removes every stop and gives the list its default stops at once, also inside an update
    // bracket.
    void Clear();

    // The update bracket: nothing reaches the list inside it; closing the outermost bracket
    // hands the stops on once.
    void BeginUpdate();
    void EndUpdate();

    // Bracket, clear, add each line, close the bracket: one hand-over with all stops. A bad
    // line throws after the lines before it were added.
    void Assign(const QStringList& lines);
    QStringList Strings() const;

    // Hands the stops to the list box unless an update bracket is open.
    virtual void ApplyTabStops();

protected:
    // Called when the outermost bracket opens (true) and closes (false).
    virtual void SetUpdateState(bool updating);

private:
    std::int32_t ParseStop(const QString& text) const;
    int BaseUnit() const;

    bool updating_ = false;
    TTabArray tabs_{1};
    int count_ = 0;
    TTabListBox* list_box_;
    int update_depth_ = 0;
};

// The list box. Enter moves the focus to the next control when `ReturnNext` is set (the
// default) and the box sits in a window.
class TTabListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList TabStops READ TabStopLines WRITE SetTabStops)
    Q_PROPERTY(bool ReturnNext READ ReturnNext WRITE SetReturnNext)

public:
    explicit TTabListBox(QWidget* parent = nullptr);
    ~TTabListBox() override;

    TTabListStrings& TabStops() { return *tab_stops_; }
    const TTabListStrings& TabStops() const { return *tab_stops_; }
    QStringList TabStopLines() const { return tab_stops_->Strings(); }
    // Writing the property copies the lines into the box's own list.
    void SetTabStops(const QStringList& lines) { tab_stops_->Assign(lines); }

    bool ReturnNext() const { return return_next_; }
    void SetReturnNext(bool value) { return_next_ = value; }

    // b: the injected value when one is set (> 0), else the font's average character width.
    int DialogBaseUnit() const;
    void SetDialogBaseUnit(int pixels);

    // The stops the list draws with, in dialog units; empty means the default stops. Setting
    // them repaints the list.
    const std::vector<std::int32_t>& WindowTabStops() const { return window_stops_; }
    void SetWindowTabStops(std::span<const std::int32_t> units);
    // How often stops were handed to the list (for checking update brackets).
    int WindowTabStopUpdates() const { return window_stop_updates_; }

    // The first tab position right of `x` pixels (measured from the text's left edge).
    int NextTabPosition(int x) const;

signals:
    // A click on a line, or the keyboard moving the current line.
    void OnClick();
    void OnDblClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<TTabListStrings> tab_stops_;
    bool return_next_ = true;
    int base_unit_ = 0;
    std::vector<std::int32_t> window_stops_;
    int window_stop_updates_ = 0;
};

// Draws item texts with their tabs expanded at the list's stops; line height is the font's.
class TTabListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TTabListDelegate(TTabListBox* list_box);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int ExpandedWidth(const QFontMetrics& metrics, const QString& text) const;

    TTabListBox* list_box_;
};

} // namespace tessaly
