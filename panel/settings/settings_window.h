// The settings window frmSetting ("Setting"), not modal. On the left the
// frames "Common" (port, unit, averaging, the two spin steps), "Recording"
// (interval and time) and "Report Message" (header and logo); on the right
// "Display Color" with the seven swatches, the palette Picture1, "Default",
// "Shutter Directory" and OK. Every control carries its name as objectName;
// the swatches and their labels are the control arrays txtColor(0..6) and
// Label14(0..6). What the controls do is decided by SettingsDialog.
//
// The window loads the record's values when it is made, so the program
// makes a new one for each opening. OK closes it (its QMdiSubWindow when
// it sits in one); give that frame Qt::WA_DeleteOnClose to have both
// deleted.
#pragma once

#include "busy_pointer.h"
#include "settings_dialog.h"

#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;

namespace rva::panel {

class SpinArrows;

class SettingsWindow : public QWidget, private SettingsView {
    Q_OBJECT
public:
    // `settings`, `effects` and `presenter` must outlive the window.
    // `chooseDirectory` opens the program's directory chooser for "Change".
    SettingsWindow(SettingsRecord& settings, SettingsEffects& effects, Presenter& presenter, std::string programFolder,
                   ChooseDirectory chooseDirectory, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    SettingsDialog& dialog() { return *dialog_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Swatch;
    class Palette;

    // The field whose widget is `widget` (an editable list's own line edit
    // counts as the list), or nothing.
    std::optional<Field> fieldOf(const QObject* widget) const;

    // --- SettingsView.
    std::string comPortText() const override;
    void setComPortText(const std::string& text) override;
    std::string unitText() const override;
    void setUnitText(const std::string& text) override;
    std::string fieldText(Field field) const override;
    void setFieldText(Field field, const std::string& text) override;
    std::string headerText() const override;
    void setHeaderText(const std::string& text) override;
    std::string logoNameText() const override;
    void setLogoNameText(const std::string& text) override;
    std::string shutterDirText() const override;
    void setShutterDirText(const std::string& text) override;
    void showLogo(const std::string& path) override;
    void showSwatch(int index, Color color) override;
    void holdBusy() override;
    void releaseBusy() override;
    void closeWindow() override;

    std::unique_ptr<SettingsDialog> dialog_;
    BusyPointer busy_ {Qt::WaitCursor};
    QComboBox* cboComPort_ = nullptr;
    QComboBox* cboUnit_ = nullptr;
    QLineEdit* txtAVG_ = nullptr;
    SpinArrows* UpDown1_ = nullptr;
    QLineEdit* txtFStep_ = nullptr;
    QLineEdit* txtLStep_ = nullptr;
    QComboBox* cboInterval_ = nullptr;
    QComboBox* cboTime_ = nullptr;
    QLineEdit* txtHeader_ = nullptr;
    QLabel* imgLOGO_ = nullptr;
    QLineEdit* txtFName_ = nullptr;
    std::array<Swatch*, kSwatchCount> txtColor_ {};
    QLineEdit* txtShutterDir_ = nullptr;
};

}  // namespace rva::panel
