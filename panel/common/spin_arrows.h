// An up/down arrow pair with an integer position, as the control panel's
// spin controls use it: the position moves by its increment per click and
// stays within its range, without wrap-around.
#pragma once

#include <QWidget>

class QToolButton;

namespace rva::panel {

class SpinArrows : public QWidget {
    Q_OBJECT
public:
    explicit SpinArrows(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    void setIncrement(int increment);
    // While an arrow is held down, it steps again at the style's repeat
    // rate, each repetition a click of its own. Off by default.
    void setAutoRepeat(bool on);
    int position() const { return position_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }

    // Sets the position from program code: raises positionChanged only, and
    // only when the position really changes. Clamped into the range.
    void setPosition(int position);

    // A click as the operator makes it: pressed(), then the position moves
    // by the increment (positionChanged when it really moves), then
    // upClicked() or downClicked(), then released().
    void clickUp();
    void clickDown();

signals:
    // A mouse button went down on an arrow, or an arrow key was pressed.
    void pressed();
    void positionChanged(int position);
    void upClicked();
    void downClicked();
    void released();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void step(int direction);

    QToolButton* up_;
    QToolButton* down_;
    int minimum_ = 0;
    int maximum_ = 100;
    int increment_ = 1;
    int position_ = 0;
};

}  // namespace rva::panel
