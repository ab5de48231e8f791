/*
 * Answers dialogs from two queues, one for messages and one for save requests, and records each
 * request before answering it. With an empty queue, messages fall back to a button of their own
 * and save requests are cancelled.
 */
#include "support/gui/RecordingDialogs.h"

namespace tessaly::test {

QMessageBox::StandardButton RecordingDialogs::ShowMessage(const MessageRequest& request) {
    requests_.append(request);
    if (while_shown_) {
        // Runs before the queue is read, so the action may itself queue the answer to this
        // message.
        while_shown_(request);
    }
    if (!answers_.empty()) {
        const QMessageBox::StandardButton answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    if (request.default_button != QMessageBox::NoButton) {
        return request.default_button;
    }
    if (request.buttons.testFlag(QMessageBox::Ok)) {
        return QMessageBox::Ok;
    }
    // The lowest flag set: the first button the box would show.
    const auto flags = static_cast<unsigned>(request.buttons.toInt());
    // Yes | No is 0x14000, which leaves 0x4000, Yes.
    return static_cast<QMessageBox::StandardButton>(flags & (~flags + 1));
}

std::optional<QString> RecordingDialogs::AskSaveFileName(const SaveFileRequest& request) {
    // Goes through AskSaveFile so that both forms share one queue and one record.
    const std::optional<SaveFileAnswer> answer = AskSaveFile(request);
    return answer ? std::optional<QString>(answer->file_name) : std::nullopt;
}

std::optional<SaveFileAnswer> RecordingDialogs::AskSaveFile(const SaveFileRequest& request) {
    save_requests_.append(request);
    if (save_answers_.empty()) {
        return std::nullopt;
    }
    SaveFileAnswer answer = save_answers_.front();
    // A cancelling empty name is used up too.
    save_answers_.pop_front();
    if (answer.file_name.isEmpty()) {
        return std::nullopt;
    }
    if (answer.filter.isEmpty()) {
        answer.filter = request.filter.section(QStringLiteral(";;"), 0, 0);
    }
    return answer;
}

} // namespace tessaly::test
