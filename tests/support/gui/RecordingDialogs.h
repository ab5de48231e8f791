#pragma once

#include "widgets/Dialogs.h"

#include <QList>
#include <deque>
#include <functional>
#include <optional>

namespace tessaly::test {

// A dialog seam for tests: records every message and save request and answers from queues.
// A message with no queued answer gets its default button (or OK / the first button); a save
// request with no queued answer is cancelled.
//
//     RecordingDialogs dialogs;
//     ScopedDialogSeam use(dialogs);
class RecordingDialogs final : public DialogSeam {
public:
    void Answer(QMessageBox::StandardButton button) { answers_.push_back(button); }
    // Called with each message as it is shown, before it is answered: what the user does while
    // the box is up (press a key on the window behind, say).
    void WhileShown(std::function<void(const MessageRequest&)> action) {
        while_shown_ = std::move(action);
    }
    // The file name that the next save request gets, and the filter chosen with it (the
    // request's first when none is given); an empty name cancels it.
    void AnswerSave(const QString& file_name, const QString& filter = {}) {
        save_answers_.push_back({file_name, filter});
    }

    const QList<MessageRequest>& Requests() const { return requests_; }
    const QList<SaveFileRequest>& SaveRequests() const { return save_requests_; }

    QMessageBox::StandardButton ShowMessage(const MessageRequest& request) override;
    std::optional<QString> AskSaveFileName(const SaveFileRequest& request) override;
    std::optional<SaveFileAnswer> AskSaveFile(const SaveFileRequest& request) override;

private:
    std::function<void(const MessageRequest&)> while_shown_;
    std::deque<QMessageBox::StandardButton> answers_;
    std::deque<SaveFileAnswer> save_answers_;
    QList<MessageRequest> requests_;
    QList<SaveFileRequest> save_requests_;
};

} // namespace tessaly::test
