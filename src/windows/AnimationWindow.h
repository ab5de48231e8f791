#pragma once

#include "animation/AnimationFile.h"
#include "animation/FrameList.h"
#include "base/Bitmap.h"
#include "widgets/Dialogs.h"
#include "widgets/ModalForm.h"

#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QSpinBox;

namespace tessaly {

namespace Ui {
class TAnimationForm;
}

// The animation window: turns pictures of the open archive into an animation, either one
// picture cut into equal cells (row by row) or a run of two to nine pictures of equal size,
// plays it in the animation box, and saves the playing range as an AVI file, an animated GIF or
// PNG, or a numbered series of PNG files, or the frame shown as a BMP file. Created hidden at
// start-up, after the main and the viewer window, and shown modally for every animation; what it
// holds carries over from one opening to the next. While it plays it cannot be closed, neither by
// its close button nor by Esc.
class TAnimationForm : public TModalForm {
    Q_OBJECT

public:
    explicit TAnimationForm(QWidget* parent = nullptr);
    ~TAnimationForm() override;

    // The controls of the design, by their names.
    Ui::TAnimationForm& Controls() { return *ui_; }

    // Entry n (counted from 1) of `Archive` cut into cells, shown modally. False, and nothing
    // shown, when the entry is no PMS, VSP or QNT picture or does not decode.
    bool ShowForImage(int n);
    // The entries at the list positions (decimal text, counted from 0, ascending) as frames,
    // shown modally. False, and nothing shown, when one of them is no PMS, VSP or QNT picture, does
    // not decode or differs in size from the first; the box keeps its frames then.
    bool ShowForImages(const QStringList& list);
    // The two above without the showing: the window is made ready and stays hidden.
    bool PrepareForImage(int n);
    bool PrepareForImages(const QStringList& list);

    // Offers the divisors of the picture's width above 10 up to half the width, then the full
    // width (the same for the height); the preferred size is preselected when it is offered
    // below the full size, else the middle item.
    void FillSizeLists(const Bitmap& image, int preferred_width, int preferred_height);
    // In sheet mode, cuts the picture by the sizes of the two lists and hands the frames to the
    // box; a size out of range is refused with a message and the lists are set back.
    void CutImage();
    // Cuts `image` into whole cells of w × h, row by row, into `list` (frame k is row
    // k div columns, column k mod columns). Pixels right of the last whole column and below
    // the last whole row are dropped. Nothing happens for an empty picture or a cell larger
    // than it.
    static void SplitImage(const Bitmap& image, tessaly::FrameList& list, int w, int h);
    // Sizes the window for frames of w × h: at least 300 wide, the frame's height plus the
    // panels', and never smaller than the panels' fields and buttons need; the user cannot
    // shrink it below that either.
    void FitToFrame(int w, int h);

    // Event handlers of the design.
    void FormCreate();
    void FormClose() override;
    void FormDestroy();
    void StartBtnClick();
    void StopBtnClick();
    void StepBtnClick();
    void AVISaveBtnClick();
    void BMPSaveBtnClick();
    void CloseBtnClick();
    void AnimationBoxFrameChange();
    // Run when either size list loses the focus to another control of the window, and when a
    // size is picked from its drop-down. Sizes that were cut, or declined, last time change
    // nothing and ask nothing.
    void SelectWidthListExit(QComboBox* sender);
    void FrameRateEditChange();
    void TopFrameEditChange(QSpinBox* sender);

    // True while the box plays: the window refuses to close then.
    bool Playing() const;

    // The folder the two save dialogs propose (without a trailing separator; "/" stays "/"), by
    // its bytes, which the dialog is given as the file system's names are decoded. Unset, the
    // main window's output folder is used, or without a main window the stored one.
    std::function<std::string()> GetOutputFolder;

    // What the window holds, for its users' checks.
    bool InSheetMode() const { return SheetMode; }
    int StoredCellWidth() const { return CellWidth; }
    int StoredCellHeight() const { return CellHeight; }
    const tessaly::FrameList& Frames() const { return FrameList; }
    const Bitmap& Picture() const { return SourceImage; }

protected:
    // Every way of closing (the close button, Esc, close()) asks here: not while playing.
    bool FormCloseQuery() override { return !Playing(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectControls();
    void ApplyDesignValues();
    // The frame count in ProcessLbl2 and as the maximum of both frame edits, which then show
    // the box's range.
    void ShowFrameRange();
    // Widens the frame-number edits to their largest number, the last-frame caption and edit
    // moving right with the first edit.
    void FitFrameEdits();
    // Makes entry n of the archive current; false when there is no such entry or it is no PMS,
    // VSP or QNT picture.
    bool SelectPictureEntry(int n) const;
    // The same, then decodes it into `bitmap`; false when it does not decode.
    bool LoadEntryImage(int n, Bitmap& bitmap) const;
    // The file chosen in a save dialog; `named_here` when the window gave it its extension.
    // `path` is the file to write: in the proposed folder's own bytes when the name was chosen
    // there, since the dialog knows the folder only by its shown text.
    struct SaveTarget {
        QString file_name;
        QString filter;
        bool named_here = false;
        std::filesystem::path path;
    };
    std::optional<SaveTarget> AskSaveTarget(const char* extension, const QString& filter);
    bool ConfirmReplacing(const std::vector<std::filesystem::path>& unasked, bool series);
    // `save` answers false when it was stopped.
    void ReportSave(const QString& failure, const std::function<bool()>& save);
    // Saves the playing range as `type`, its progress on the status line; Esc stops it, and
    // then nothing is written and the answer is false.
    bool SaveShowingProgress(const std::filesystem::path& file_name, AnimationFileType type);
    void ShowSaveStatus(int done, int total);
    bool ShowModally();
    std::string OutputFolder() const;
    void SetSizeTexts(int width, int height);

    std::unique_ptr<Ui::TAnimationForm> ui_;

    bool SheetMode = false;
    tessaly::FrameList FrameList;
    Bitmap SourceImage;
    std::int32_t CellWidth = 128;
    std::int32_t CellHeight = 128;
    // The cell sizes last cut, or asked about and declined.
    std::optional<std::pair<int, int>> HandledSizes;
};

// The animation window while the program runs (set by the program entry), else null.
extern TAnimationForm* AnimationForm;

} // namespace tessaly
