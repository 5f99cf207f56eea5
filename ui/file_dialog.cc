// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/file_dialog.h"

#include "ui/screen_place.h"

namespace nestmark::ui {

FileDialog::FileDialog(QWidget* parent, const QString& caption)
    : QFileDialog(parent, caption) {}

void FileDialog::showEvent(QShowEvent* event) {
  // Centred over the small window, a dialog this size reaches past the top
  // of a small screen; some window managers centre it there themselves.
  QFileDialog::showEvent(event);
  PlaceOnScreen(this, Placement::kOnScreen);
}

}  // namespace nestmark::ui
