// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/edit.h"

#include <QFocusEvent>

namespace nestmark::ui {

void Edit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A pop-up menu of the box itself does not end its editing.
  if (event->reason() != Qt::PopupFocusReason) emit Exit();
}

}  // namespace nestmark::ui
