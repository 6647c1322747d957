// The limit editor window frmLimEdit ("Limit Editor"): the preview picLim
// across the top; below it on the left the frame with the two value boxes,
// their spinners, the list lstLim and Insert/Update/Delete; on the right the
// standard name and Save/Load/New/Exit. Every control carries its name as
// objectName. What the controls do is decided by LimitEditor.
#pragma once

#include "busy_pointer.h"
#include "limit_editor.h"

#include <QWidget>

#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace rva::panel {

class SpinArrows;

class LimitEditorWindow : public QWidget, private LimitEditorView {
    Q_OBJECT
public:
    // `presenter` must outlive the window. The window opens empty.
    LimitEditorWindow(Presenter& presenter, LimitEditor::Options options, QWidget* parent = nullptr);
    ~LimitEditorWindow() override;

    LimitEditor& editor() { return *editor_; }
    // The preview's logical coordinates at a pixel of picLim, and back.
    QPointF toPreview(QPointF pixel) const;
    QPointF toPixel(double freqMHz, double levelTenths) const;
    QWidget* preview() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Preview;

    // --- LimitEditorView.
    std::string freqText() const override;
    void setFreqText(const std::string& text) override;
    std::string levelText() const override;
    void setLevelText(const std::string& text) override;
    std::string standardText() const override;
    void setStandardText(const std::string& text) override;
    void showEntries(const std::vector<std::string>& entries, int selected) override;
    int selectedEntry() const override;
    void redrawPreview() override;
    void holdBusy() override;
    void releaseBusy() override;

    std::unique_ptr<LimitEditor> editor_;
    BusyPointer busy_ {Qt::WaitCursor};
    QWidget* picLim_ = nullptr;
    QLineEdit* txtLimFreq_ = nullptr;
    QLineEdit* txtLimValue_ = nullptr;
    SpinArrows* updLimFreq_ = nullptr;
    SpinArrows* updLimValue_ = nullptr;
    QListWidget* lstLim_ = nullptr;
    QLineEdit* txtStandard_ = nullptr;
};

}  // namespace rva::panel
