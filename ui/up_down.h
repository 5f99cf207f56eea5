// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// An up-down control: a vertical pair of arrows that steps a 16-bit position
// between a minimum and a maximum and writes each new position into an
// associated edit box as a decimal number.
#pragma once

#include <QBasicTimer>
#include <QWidget>
#include <cstdint>

class QLineEdit;

namespace nestmark::ui {

class UpDown : public QWidget {
  Q_OBJECT

 public:
  enum class Button { kUp, kDown };

  explicit UpDown(QWidget* parent = nullptr);

  int16_t Min() const { return min_; }
  int16_t Max() const { return max_; }
  void SetRange(int16_t min, int16_t max);
  int16_t Position() const { return position_; }
  // Sets the position from code, kept within the range. Fires no event.
  void SetPosition(int16_t position);
  int Increment() const { return increment_; }
  void SetIncrement(int increment) { increment_ = increment; }

  // The box that shows the position. In it the up and down arrow keys step
  // the control like its arrows do, Page Up and Page Down make ten steps,
  // and Home and End step to the minimum and the maximum. The mouse wheel
  // steps it over the box and over the arrows.
  QLineEdit* Associate() const { return associate_; }
  void SetAssociate(QLineEdit* box);

  // The number typed into the associated box, when it is a whole number
  // within the range; otherwise false.
  bool Typed(int16_t* position) const;

  // One step as the user makes it with `button`, from the number in the
  // associated box when it is valid, else from the position: Changing, the
  // move, the box's new text, then Click. A step that leaves the position
  // as it was fires nothing (at a bound: there is no wrap-around), and the
  // box shows the position again. True when the position moved.
  bool Step(Button button);
  // Up to `steps` such steps, each with its own events; stops at a bound or
  // at a refused change.
  void StepTimes(Button button, int steps);

 signals:
  // Before a step moves the position; clearing *allow_change refuses it.
  void Changing(bool* allow_change);
  // After a step has moved the position.
  void Click(nestmark::ui::UpDown::Button button);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ShowPosition();
  QRect HalfRect(Button button) const;
  bool StepByKey(int key);
  void StepByWheel(QWheelEvent* event);

  int16_t min_ = 0;
  int16_t max_ = 100;
  int16_t position_ = 0;
  int increment_ = 1;
  QLineEdit* associate_ = nullptr;
  bool pressed_ = false;
  Button pressed_button_ = Button::kUp;
  QBasicTimer repeat_;   // steps again while an arrow is held down
  int wheel_angle_ = 0;  // turned so far towards the next step
};

}  // namespace nestmark::ui
