// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// An edit box that tells when it loses the focus.
#pragma once

#include <QLineEdit>

namespace nestmark::ui {

class Edit : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;

 signals:
  // The focus has moved elsewhere; the typing in the box is over.
  void Exit();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace nestmark::ui
