/*
 * Builds a form with two text fields and hands both texts, unparsed, to a callback when OK is
 * pressed. The callback's answer decides whether the dialog closes; Cancel closes it without
 * asking the callback.
 */
#include "set_band_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace rva::panel {

SetBandDialog::SetBandDialog(const QString& start, const QString& stop, Take take, QWidget* parent)
    : QDialog(parent),
      take_(std::move(take)) {
    setObjectName(QStringLiteral("dlgSetBand"));
    setWindowTitle(tr("Set band"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto field = [this, form](const char* name, const QString& caption, const QString& text) {
        auto* edit = new QLineEdit(text, this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setToolTip(tr("A frequency in MHz, or with its unit: 433.92, 433.92M, 433920k, 433920 kHz, 0.43392G"));
        auto* label = new QLabel(caption, this);
        // The buddy lets the letter marked with & in the caption move the focus to its field:
        // Alt+S for the start, Alt+T for the stop.
        label->setBuddy(edit);
        form->addRow(label, edit);
        return edit;
    };
    start_ = field("txtBandStart", tr("&Start (MHz)"), start);
    stop_ = field("txtBandStop", tr("S&top (MHz)"), stop);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("bandButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &SetBandDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SetBandDialog::reject);
    layout->addWidget(buttons);
    start_->selectAll();
}

void SetBandDialog::accept() {
    // Returning before QDialog::accept() leaves the dialog open with the texts as typed. With an
    // empty take_, OK simply closes.
    if (take_ && !take_(start_->text().toStdString(), stop_->text().toStdString())) return;
    QDialog::accept();
}

}  // namespace rva::panel
