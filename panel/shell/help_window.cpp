#include "help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace rva::panel {

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent),
      browser_(new QTextBrowser(this)),
      closeButton_(new QPushButton(tr("&Close"), this)) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("RVA-236 Help"));
    setAccessibleName(QStringLiteral("RVA-236 Help"));

    browser_->setObjectName(QStringLiteral("txtHelp"));
    browser_->setAccessibleName(QStringLiteral("Help text"));
    browser_->setOpenLinks(true);
    // Web links, if a help text carries any, open in the desktop's browser.
    browser_->setOpenExternalLinks(true);
    // Reachable with Tab, so that the operator can scroll and follow links
    // from the keyboard.
    browser_->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::LinksAccessibleByKeyboard);

    closeButton_->setObjectName(QStringLiteral("cmdClose"));
    connect(closeButton_, &QPushButton::clicked, this, &HelpWindow::closeRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addLayout(buttons);

    setFocusProxy(browser_);
    resize(720, 640);
}

void HelpWindow::setContent(const QString& html, const QString& folder) {
    browser_->setSearchPaths({folder});
    browser_->setHtml(html);
}

}  // namespace rva::panel
