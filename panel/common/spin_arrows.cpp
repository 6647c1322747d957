/*
 * Turns mouse presses on two tool buttons, and keys pressed on the pair, into steps of one clamped
 * integer position. Both inputs meet in step(), which moves the position through setPosition and
 * then reports the direction. setPosition is the single place that changes the position, so range
 * changes, program calls and clicks share its clamping and its change signal. The buttons refuse
 * the focus, so the widget itself handles the keys and draws the focus frame.
 */
#include "spin_arrows.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace rva::panel {

SpinArrows::SpinArrows(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        // The pair takes the keyboard focus as one control (arrow keys).
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(false);
        // Two buttons of 22 by 13 pixels plus the one-pixel margins make the whole control 24 by
        // 28.
        b->setFixedSize(22, 13);
        b->setIconSize(QSize(8, 6));
        layout->addWidget(b);
    }
    up_->setAccessibleName(tr("up"));
    down_->setAccessibleName(tr("down"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // The arrows act when the mouse button goes down, so that a handler of
    // the release sees the new position.
    connect(up_, &QToolButton::pressed, this, [this] {
        emit pressed();
        step(+1);
    });
    connect(down_, &QToolButton::pressed, this, [this] {
        emit pressed();
        step(-1);
    });
    connect(up_, &QToolButton::released, this, &SpinArrows::released);
    connect(down_, &QToolButton::released, this, &SpinArrows::released);
}

void SpinArrows::setAutoRepeat(bool on) {
    up_->setAutoRepeat(on);
    down_->setAutoRepeat(on);
}

void SpinArrows::setRange(int minimum, int maximum) {
    minimum_ = minimum;
    // A maximum below the minimum is raised to it, because std::clamp requires ordered bounds. The
    // position is then clamped again: at 80, a new range of 0 to 50 moves it to 50 and raises
    // positionChanged.
    maximum_ = std::max(minimum, maximum);
    setPosition(position_);
}

void SpinArrows::setIncrement(int increment) { increment_ = increment; }

void SpinArrows::setPosition(int position) {
    position = std::clamp(position, minimum_, maximum_);
    if (position == position_) return;
    // Stored before the signal, so a handler that calls position() reads the new value.
    position_ = position;
    emit positionChanged(position_);
}

void SpinArrows::step(int direction) {
    // At 98 with an increment of 5 and a maximum of 100, a step up stops at 100. Another one
    // leaves the position alone but still raises upClicked.
    setPosition(position_ + direction * increment_);
    if (direction > 0)
        emit upClicked();
    else
        emit downClicked();
}

void SpinArrows::clickUp() {
    emit pressed();
    step(+1);
    emit released();
}

void SpinArrows::clickDown() {
    emit pressed();
    step(-1);
    emit released();
}

void SpinArrows::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Plus) {
        clickUp();
    } else if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Minus) {
        clickDown();
    } else {
        // Other keys go to the base class, which ignores them so that the parent widget can handle
        // them.
        QWidget::keyPressEvent(event);
    }
}

void SpinArrows::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void SpinArrows::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void SpinArrows::paintEvent(QPaintEvent*) {
    // The arrows take no focus of their own: the pair shows it.
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

}  // namespace rva::panel
