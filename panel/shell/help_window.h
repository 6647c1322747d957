// The help window ("RVA-236 Help", objectName HelpWindow): shows the HTML
// help file rva236.hlp in a text browser with a Close button. The main
// window keeps one of these and brings it forward on every "&Help".
#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace rva::panel {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows `html`; relative links and pictures are looked up in `folder`
    // (the folder of the help file). Internal links ("#markers") scroll.
    void setContent(const QString& html, const QString& folder);

    QTextBrowser* browser() const { return browser_; }
    QPushButton* closeButton() const { return closeButton_; }

signals:
    // The Close button was pressed. The owner closes the window (or the
    // MDI sub-window that holds it).
    void closeRequested();

private:
    QTextBrowser* browser_;
    QPushButton* closeButton_;
};

}  // namespace rva::panel
