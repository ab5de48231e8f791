#include "support/gui/RecordingDialogs.h"

namespace tessaly::test {

QMessageBox::StandardButton RecordingDialogs::ShowMessage(const MessageRequest& request) {
    requests_.append(request);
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
    return static_cast<QMessageBox::StandardButton>(flags & (~flags + 1));
}

std::optional<QString> RecordingDialogs::AskSaveFileName(const SaveFileRequest& request) {
    save_requests_.append(request);
    if (save_answers_.empty()) {
        return std::nullopt;
    }
    const QString answer = save_answers_.front();
    save_answers_.pop_front();
    if (answer.isEmpty()) {
        return std::nullopt;
    }
    return answer;
}

} // namespace tessaly::test
