// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/up_down.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWheelEvent>
#include <algorithm>

namespace nestmark::ui {

namespace {

// A held arrow first waits, then repeats quickly, as desktop arrows do.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 60;
constexpr int kPageSteps = 10;
constexpr int kWheelNotch = 120;

}  // namespace

UpDown::UpDown(QWidget* parent) : QWidget(parent) {
  // Reached through its box only; the arrows themselves take no focus.
  setFocusPolicy(Qt::NoFocus);
}

void UpDown::SetRange(int16_t min, int16_t max) {
  min_ = min;
  max_ = std::max(min, max);
  SetPosition(position_);
}

void UpDown::SetPosition(int16_t position) {
  position_ = std::clamp(position, min_, max_);
  ShowPosition();
  update();
}

void UpDown::SetAssociate(QLineEdit* box) {
  if (associate_) associate_->removeEventFilter(this);
  associate_ = box;
  if (associate_) associate_->installEventFilter(this);
  ShowPosition();
}

bool UpDown::Typed(int16_t* position) const {
  if (!associate_) return false;
  const QString typed = associate_->text().trimmed();
  // Digits alone, with a minus sign before them at most: no plus sign, no
  // blanks or separators inside.
  const bool minus = typed.startsWith(u'-');
  bool digits = typed.size() > (minus ? 1 : 0);
  for (QChar c : QStringView(typed).mid(minus ? 1 : 0))
    digits &= c >= u'0' && c <= u'9';
  bool ok = false;
  const int value = typed.toInt(&ok);
  if (!digits || !ok || value < min_ || value > max_) return false;
  *position = static_cast<int16_t>(value);
  return true;
}

bool UpDown::Step(Button button) {
  // A number typed into the box and not yet taken is where the step starts,
  // as the desktop's own up-downs do.
  int16_t from = position_;
  Typed(&from);
  // Widened, so that a step past a 16-bit bound cannot overflow.
  int delta = button == Button::kUp ? increment_ : -increment_;
  int target = std::clamp(int{from} + delta, int{min_}, int{max_});
  if (target == position_) {
    ShowPosition();
    return false;
  }
  bool allow_change = true;
  emit Changing(&allow_change);
  if (!allow_change) return false;
  position_ = static_cast<int16_t>(target);
  ShowPosition();
  emit Click(button);
  return true;
}

void UpDown::StepTimes(Button button, int steps) {
  for (int i = 0; i < steps; ++i)
    if (!Step(button)) return;
}

bool UpDown::StepByKey(int key) {
  // Every position between here and a bound is one step at most.
  const int all_the_way = int{max_} - int{min_};
  switch (key) {
    case Qt::Key_Up: return Step(Button::kUp), true;
    case Qt::Key_Down: return Step(Button::kDown), true;
    case Qt::Key_PageUp: return StepTimes(Button::kUp, kPageSteps), true;
    case Qt::Key_PageDown: return StepTimes(Button::kDown, kPageSteps), true;
    case Qt::Key_Home: return StepTimes(Button::kDown, all_the_way), true;
    case Qt::Key_End: return StepTimes(Button::kUp, all_the_way), true;
    default: return false;
  }
}

void UpDown::StepByWheel(QWheelEvent* event) {
  // A notch is 120; finer wheels step once their turns add up to a notch.
  wheel_angle_ += event->angleDelta().y();
  while (wheel_angle_ >= kWheelNotch) {
    wheel_angle_ -= kWheelNotch;
    Step(Button::kUp);
  }
  while (wheel_angle_ <= -kWheelNotch) {
    wheel_angle_ += kWheelNotch;
    Step(Button::kDown);
  }
  event->accept();
}

void UpDown::wheelEvent(QWheelEvent* event) {
  if (!isEnabled()) return QWidget::wheelEvent(event);
  StepByWheel(event);
}

void UpDown::ShowPosition() {
  if (!associate_) return;
  // Rewriting the same text would move the cursor of someone typing there.
  QString text = QString::number(position_);
  if (associate_->text() != text) associate_->setText(text);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched != associate_ || !isEnabled())
    return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress &&
      StepByKey(static_cast<QKeyEvent*>(event)->key()))
    return true;
  if (event->type() == QEvent::Wheel) {
    StepByWheel(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QRect UpDown::HalfRect(Button button) const {
  int upper = height() / 2;
  return button == Button::kUp ? QRect(0, 0, width(), upper)
                               : QRect(0, upper, width(), height() - upper);
}

void UpDown::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (Button button : {Button::kUp, Button::kDown}) {
    QStyleOptionButton panel;
    panel.initFrom(this);
    panel.rect = HalfRect(button);
    bool down = pressed_ && pressed_button_ == button;
    panel.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &panel, &painter, this);

    QStyleOption arrow = panel;
    arrow.rect = panel.rect.adjusted(3, 2, -3, -2);
    if (down) arrow.rect.translate(1, 1);
    style()->drawPrimitive(button == Button::kUp
                               ? QStyle::PE_IndicatorArrowUp
                               : QStyle::PE_IndicatorArrowDown,
                           &arrow, &painter, this);
  }
}

void UpDown::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  pressed_button_ = HalfRect(Button::kUp).contains(event->position().toPoint())
                        ? Button::kUp
                        : Button::kDown;
  update();
  Step(pressed_button_);
  repeat_.start(kRepeatDelayMs, this);
}

void UpDown::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  repeat_.stop();
  update();
}

void UpDown::timerEvent(QTimerEvent* event) {
  if (event->timerId() != repeat_.timerId()) return QWidget::timerEvent(event);
  repeat_.start(kRepeatIntervalMs, this);
  Step(pressed_button_);
}

void UpDown::changeEvent(QEvent* event) {
  // A control switched off while held must not keep stepping.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) {
    pressed_ = false;
    repeat_.stop();
  }
  QWidget::changeEvent(event);
}

}  // namespace nestmark::ui
