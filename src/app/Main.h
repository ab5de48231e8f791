#pragma once

#include <QWidget>

class QCloseEvent;

namespace tessaly {

// The program's main window. Creating it reads the folder settings and finds the plug-ins;
// closing it saves the folders, destroys the open archive and ends the program.
class TMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    void FormCreate();
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;
};

// The main window while the program runs (set by the program entry), else null.
extern TMainForm* MainForm;

} // namespace tessaly
