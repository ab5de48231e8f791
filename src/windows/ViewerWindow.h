#pragma once

#include "widgets/ModalForm.h"

#include <QString>
#include <cstdint>
#include <memory>

class QObject;

namespace tessaly {

namespace Ui {
class TViewerForm;
}

// The viewer window: one inner file at a time, in a window sized to the picture: a picture at
// its own size, a scenario text in a large resizable window, a sound played. Its buttons step
// through the entries (keeping the main list's selection in step), extract the main list's
// selection and close the window. Created hidden at start-up and shown modally by ViewEntry.
class TViewerForm : public TModalForm {
    Q_OBJECT

public:
    explicit TViewerForm(QWidget* parent = nullptr);
    ~TViewerForm() override;

    Ui::TViewerForm& Controls() { return *ui_; }

    // Shows entry k of the open archive modally; when the window has closed, the main window's
    // pane takes the picture (a PMS, VSP or QNT entry) or the text (an SCO entry) last shown. A k
    // outside 1 ... Count shows nothing. An entry that cannot be read raises its error before
    // the window is shown.
    void ViewEntry(std::int32_t k);
    void ShowEntry(std::int32_t k);
    // 0: a picture of width x height; 1: scenario text; 2: a sound (buttons only); 3: a
    // message in the panel.
    void SetLayout(int mode, int picture_height = 0, int picture_width = 0);

    // Sender ViewerForwardBtn steps to the previous entry, ViewerNextBtn to the next.
    void ViewerBtnClick(QObject* sender);
    void UnAldBtnClick();
    void CloseBtnClick();

    // The number of the entry shown.
    std::int32_t CurrentIndex = 0;

private:
    void ShowPicture(const std::string& plugin);
    void ShowText();
    // Moves the main list's selection from line `from` to line `to`.
    void MoveMainSelection(int from, int to);

    std::unique_ptr<Ui::TViewerForm> ui_;
};

// The viewer window while the program runs (set by the program entry), else null.
extern TViewerForm* ViewerForm;

} // namespace tessaly
