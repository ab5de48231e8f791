/*
 * Turns tab stops written as pixel texts into column positions for a list's item texts.
 * TTabListStrings parses each text into dialog units, keeps them in a TTabArray and, unless an
 * update bracket is open, pushes them all to its TTabListBox. The box holds its own copy and
 * answers NextTabPosition from it, which the delegate calls both to measure and to draw a line.
 * Units become pixels only at that moment, so a changed base unit moves the columns without
 * touching the stored stops.
 */
#include "widgets/TabList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <limits>
#include <string>

namespace tessaly {
namespace {

// A message of the list's errors in the interface's language.
std::string Translated(const char* source_text) {
    return QCoreApplication::translate("tessaly::TTabListBox", source_text).toStdString();
}

} // namespace

// Division is first made to round down, so the remainder is never negative, and then the remainder
// decides. 10 / 4 leaves 2 rest 2, a tie, and stays at the even 2; 14 / 4 leaves 3 rest 2 and goes
// up to 4; -10 / 4 becomes -3 rest 2 and goes up to -2.
std::int64_t RoundHalfToEven(std::int64_t n, std::int64_t d) {
    std::int64_t quotient = n / d;
    std::int64_t remainder = n % d;
    if (remainder < 0) { // floor division
        remainder += d;
        --quotient;
    }
    const std::int64_t twice = 2 * remainder;
    // The test is for "not 0" because an odd negative quotient gives -1 here, not 1.
    if (twice > d || (twice == d && quotient % 2 != 0)) {
        ++quotient;
    }
    return quotient;
}

std::int32_t PixelsToDialogUnits(std::int64_t pixels, int base_unit) {
    const std::int64_t units = RoundHalfToEven(pixels * 4, base_unit);
    // The range is tested in 64 bits, before the cast could cut the value. With a base unit of 1,
    // 600000000 pixels are 2400000000 units and throw.
    if (units < std::numeric_limits<std::int32_t>::min() ||
        units > std::numeric_limits<std::int32_t>::max()) {
        throw ListError(Translated(kTabValueOutOfRange));
    }
    return static_cast<std::int32_t>(units);
}

std::int64_t DialogUnitsToPixels(std::int64_t units, int base_unit) {
    return RoundHalfToEven(units * base_unit, 4);
}

// --- TTabArray ---

TTabArray::TTabArray(int capacity) {
    // Only room is reserved; the size stays 0 until the first Set.
    memory_.reserve(static_cast<std::size_t>(capacity) * 4);
}

std::int32_t TTabArray::Get(int index) const {
    if (index < 0) {
        throw RangeError(Translated(kNegativeIndex));
    }
    const std::size_t at = static_cast<std::size_t>(index) * 4;
    if (at + 4 > memory_.size()) {
        return 0;
    }
    // Each byte is widened to unsigned 32 bits before its shift, so a high top byte does not run
    // into the sign bit of an int.
    const std::uint32_t value = std::uint32_t{memory_[at]} | std::uint32_t{memory_[at + 1]} << 8 |
                                std::uint32_t{memory_[at + 2]} << 16 |
                                std::uint32_t{memory_[at + 3]} << 24;
    return static_cast<std::int32_t>(value);
}

void TTabArray::Set(int index, std::int32_t value) {
    if (index < 0) {
        throw RangeError(Translated(kNegativeIndex));
    }
    const std::size_t at = static_cast<std::size_t>(index) * 4;
    if (at + 4 > memory_.size()) {
        // The gap is filled with zeros: writing element 5 of an empty array makes 24 bytes, and
        // elements 0 to 4 read as 0.
        memory_.resize(at + 4, 0);
    }
    // The shifts work on the unsigned pattern, so -2 is stored as the bytes FE FF FF FF.
    const auto bits = static_cast<std::uint32_t>(value);
    memory_[at] = static_cast<std::uint8_t>(bits);
    memory_[at + 1] = static_cast<std::uint8_t>(bits >> 8);
    memory_[at + 2] = static_cast<std::uint8_t>(bits >> 16);
    memory_[at + 3] = static_cast<std::uint8_t>(bits >> 24);
}

// --- TTabListStrings ---

TTabListStrings::TTabListStrings(TTabListBox* list_box) : list_box_(list_box) {}

int TTabListStrings::BaseUnit() const {
    // Without a list box the base unit is 1: a pixel is exactly four units, and values read back
    // unchanged.
    return list_box_ != nullptr ? list_box_->DialogBaseUnit() : 1;
}

// A text that is no number and a number too large raise the same error. Negative numbers pass;
// NextTabPosition skips them among several stops and uses the default distance for a single one.
std::int32_t TTabListStrings::ParseStop(const QString& text) const {
    bool ok = false;
    const int pixels = text.toInt(&ok, 10);
    if (!ok) {
        throw ListError(Translated(kTabValueOutOfRange));
    }
    return PixelsToDialogUnits(pixels, BaseUnit());
}

QString TTabListStrings::Get(int index) const {
    if (index < 0 || index >= count_) {
        return QStringLiteral("-1");
    }
    return QString::number(DialogUnitsToPixels(tabs_.Get(index), BaseUnit()));
}

int TTabListStrings::Add(const QString& text) {
    if (text.isEmpty()) {
        return -1;
    }
    // Parsing comes before any change, so a bad text throws with the list as it was.
    const std::int32_t units = ParseStop(text);
    tabs_.Set(count_, units);
    const int index = count_;
    ++count_;
    ApplyTabStops();
    return index;
}

void TTabListStrings::Insert(int index, const QString& text) {
    if (index < 0 || index > count_) {
        throw ListError(Translated(kIndexOutOfRange));
    }
    const std::int32_t units = ParseStop(text);
    // Moving from the end down copies each stop before its place is overwritten: inserting at 1 in
    // A, B, C moves C to 3, then B to 2.
    for (int i = count_; i > index; --i) {
        tabs_.Set(i, tabs_.Get(i - 1));
    }
    tabs_.Set(index, units);
    ++count_;
    ApplyTabStops();
}

void TTabListStrings::Delete(int index) {
    if (index < 0 || index >= count_) {
        throw ListError(Translated(kIndexOutOfRange));
    }
    for (int i = index; i + 1 < count_; ++i) {
        tabs_.Set(i, tabs_.Get(i + 1));
    }
    // The array does not shrink and the last slot keeps its old value; count_, not the array's
    // size, is the length of the list.
    --count_;
    ApplyTabStops();
}

void TTabListStrings::Clear() {
    count_ = 0;
    if (list_box_ != nullptr) {
        // ApplyTabStops would hold back inside a bracket, so the box is called directly. An
        // outermost Assign therefore reaches the box twice: empty here, then with the new stops.
        list_box_->SetWindowTabStops({});
    }
}

void TTabListStrings::BeginUpdate() {
    if (update_depth_++ == 0) {
        SetUpdateState(true);
    }
}

void TTabListStrings::EndUpdate() {
    // An EndUpdate without its BeginUpdate does nothing, so the depth cannot fall below 0.
    if (update_depth_ > 0 && --update_depth_ == 0) {
        SetUpdateState(false);
    }
}

void TTabListStrings::SetUpdateState(bool updating) {
    // The flag is set before the call: on opening, ApplyTabStops returns at once; on closing, it
    // hands the stops on.
    updating_ = updating;
    ApplyTabStops();
}

void TTabListStrings::Assign(const QStringList& lines) {
    // The destructor closes the bracket even when Add throws, so the list does not stay locked and
    // the box gets the stops added so far.
    struct Bracket {
        TTabListStrings& list;
        explicit Bracket(TTabListStrings& l) : list(l) { list.BeginUpdate(); }
        ~Bracket() { list.EndUpdate(); }
    } bracket(*this);
    Clear();
    for (const QString& line : lines) {
        Add(line);
    }
}

QStringList TTabListStrings::Strings() const {
    QStringList lines;
    for (int i = 0; i < count_; ++i) {
        lines << Get(i);
    }
    return lines;
}

void TTabListStrings::ApplyTabStops() {
    if (updating_ || list_box_ == nullptr) {
        return;
    }
    std::vector<std::int32_t> units(static_cast<std::size_t>(count_));
    for (int i = 0; i < count_; ++i) {
        units[static_cast<std::size_t>(i)] = tabs_.Get(i);
    }
    list_box_->SetWindowTabStops(units);
}

// --- TTabListBox ---

TTabListBox::TTabListBox(QWidget* parent)
    : QListWidget(parent), tab_stops_(std::make_unique<TTabListStrings>(this)) {
    setItemDelegate(new TTabListDelegate(this));
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemClicked, this, [this] { emit OnClick(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit OnDblClick(); });
}

TTabListBox::~TTabListBox() = default;

int TTabListBox::DialogBaseUnit() const {
    if (base_unit_ > 0) {
        return base_unit_;
    }
    // At least 1, because PixelsToDialogUnits divides by this value.
    return std::max(1, fontMetrics().averageCharWidth());
}

void TTabListBox::SetDialogBaseUnit(int pixels) {
    // Zero or a negative value returns to the font's width.
    base_unit_ = pixels;
    viewport()->update();
}

void TTabListBox::SetWindowTabStops(std::span<const std::int32_t> units) {
    window_stops_.assign(units.begin(), units.end());
    ++window_stop_updates_;
    // Line widths depend on the stops, so the items are measured again, not just repainted.
    doItemsLayout();
    viewport()->update();
}

// The result lies strictly right of x, so a tab has width even when the text ends on a stop. With
// a base unit of 8, stops of 20 and 50 units are 40 and 100 pixels, and x = 40 gives 100. With no
// stops the step is 64 pixels, and x = 70 gives 128.
int TTabListBox::NextTabPosition(int x) const {
    const int b = DialogBaseUnit();
    if (window_stops_.size() > 1) {
        std::int64_t next = std::numeric_limits<std::int64_t>::max();
        // The stops may be in any order, so all are looked at and the nearest one to the right is
        // kept.
        for (const std::int32_t stop : window_stops_) {
            const std::int64_t pixels = DialogUnitsToPixels(stop, b);
            if (pixels > x) {
                next = std::min(next, pixels);
            }
        }
        if (next != std::numeric_limits<std::int64_t>::max()) {
            return static_cast<int>(std::min<std::int64_t>(next, std::numeric_limits<int>::max()));
        }
        // Past the last stop a tab is one space wide.
        return x + fontMetrics().horizontalAdvance(QLatin1Char(' '));
    }
    std::int64_t step = window_stops_.empty() ? 0 : DialogUnitsToPixels(window_stops_.front(), b);
    // A stop that is negative or comes to 0 pixels would break the division below, so the default
    // distance takes its place.
    if (step <= 0) {
        step = DialogUnitsToPixels(kDefaultTabStopUnits, b);
    }
    return static_cast<int>(
        std::min<std::int64_t>((x / step + 1) * step, std::numeric_limits<int>::max()));
}

void TTabListBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && return_next_ && !isWindow()) {
        focusNextChild();
        event->accept();
        return;
    }
    const int row_before = currentRow();
    QListWidget::keyPressEvent(event);
    // Comparing rows around the base call catches whichever key moved the line; Down on the last
    // line changes nothing and emits nothing.
    if (currentRow() != row_before && currentRow() >= 0) {
        emit OnClick();
    }
}

// --- TTabListDelegate ---

TTabListDelegate::TTabListDelegate(TTabListBox* list_box)
    : QStyledItemDelegate(list_box), list_box_(list_box) {}

// Takes the same steps as the loop in paint, so the measured width fits what is drawn; change both
// together. If "ab" is 14 pixels wide, the next stop is at 40 and "c" takes 7, the result is 47.
int TTabListDelegate::ExpandedWidth(const QFontMetrics& metrics, const QString& text) const {
    int x = 0;
    const QStringList parts = text.split(u'\t');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        x += metrics.horizontalAdvance(parts[i]);
        if (i + 1 < parts.size()) {
            x = list_box_->NextTabPosition(x);
        }
    }
    return x;
}

void TTabListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!opt.text.contains(u'\t')) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString text = opt.text;
    // With the text emptied, the style draws only the rest of the item, such as background,
    // selection and icon; the pieces of text follow below.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // The same inner margin as the style keeps when it draws a text itself.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                                .adjusted(margin, 0, -margin, 0);
    const QPalette::ColorGroup group =
        (opt.state & QStyle::State_Enabled) != 0 ? QPalette::Normal : QPalette::Disabled;
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) != 0 ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, role));
    painter->setClipRect(text_rect);
    const QFontMetrics metrics(opt.font);
    // drawText takes the baseline, not the top edge. In a 20 pixel line with a font height of 16
    // and an ascent of 12, it lies 2 + 12 = 14 pixels down.
    const int baseline =
        text_rect.top() + (text_rect.height() - metrics.height()) / 2 + metrics.ascent();
    int x = 0;
    const QStringList parts = text.split(u'\t');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        painter->drawText(text_rect.left() + x, baseline, parts[i]);
        x += metrics.horizontalAdvance(parts[i]);
        if (i + 1 < parts.size()) {
            x = list_box_->NextTabPosition(x);
        }
    }
    painter->restore();
}

QSize TTabListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QFontMetrics metrics(opt.font);
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    const int text_width = metrics.horizontalAdvance(opt.text);
    // The base width counts the text with its tabs unexpanded. Swapping that part for the expanded
    // width keeps the room for margins and icon: 60 - 50 + 90 = 100.
    const int width = base.width() - text_width + ExpandedWidth(metrics, opt.text);
    return {width, metrics.height()};
}

} // namespace tessaly
