// "Set band...": a small dialog with a start and a stop frequency, typed
// as technicians type them (433.92, 433.92M, 433920k, ...). OK hands both
// texts to the caller, which refuses them or takes them; the dialog stays
// open on a refusal, so that the operator can mend the text.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;

namespace rva::panel {

class SetBandDialog : public QDialog {
    Q_OBJECT
public:
    // `take` gets the texts of txtBandStart and txtBandStop (UTF-8) and
    // returns whether it took them.
    using Take = std::function<bool(const std::string& start, const std::string& stop)>;
    SetBandDialog(const QString& start, const QString& stop, Take take, QWidget* parent = nullptr);

    void accept() override;

private:
    Take take_;
    QLineEdit* start_ = nullptr;
    QLineEdit* stop_ = nullptr;
};

}  // namespace rva::panel
