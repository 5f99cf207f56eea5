// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A label that can be clicked.
#pragma once

#include <QLabel>

namespace nestmark::ui {

class Label : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  // The left button went down and up again over the label.
  void Click();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace nestmark::ui
