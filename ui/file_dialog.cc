// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/file_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTreeView>
#include <QWindow>
#include <algorithm>

#include "ui/screen_place.h"

namespace nestmark::ui {

namespace {

// The widest size the detail view writes ("1023 bytes", "999.9 KiB").
const QString kWidestSize = QStringLiteral("1023 bytes");

}  // namespace

FileDialog::FileDialog(QWidget* parent, const QString& caption)
    : QFileDialog(parent, caption) {}

void FileDialog::showEvent(QShowEvent* event) {
  QFileDialog::showEvent(event);
  FitToScreen();
  // The detail view's Size column is sized for its heading alone.
  if (auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"))) {
    const int width = tree->fontMetrics().horizontalAdvance(kWidestSize) +
                      4 * tree->fontMetrics().averageCharWidth();
    QHeaderView* header = tree->header();
    if (header->count() > 1 && header->sectionSize(1) < width)
      header->resizeSection(1, width);
  }
  // Centred over the small window, a dialog this size reaches past the top
  // of a small screen; some window managers centre it there themselves.
  PlaceOnScreen(this, Placement::kOnScreen);
}

void FileDialog::done(int result) {
  // A name typed into the dialog may leave its completion list up; as a
  // popup that outlived its dialog, it would swallow the next click.
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    QCompleter* completer = edit->completer();
    if (completer && completer->popup() && completer->popup()->isVisible())
      completer->popup()->hide();
  }
  QFileDialog::done(result);
}

void FileDialog::FitToScreen() {
  // A scaled desktop can make Qt's default size larger than a small screen;
  // the frame is not known yet, so a margin is left for it.
  const QRect area = screen()->availableGeometry();
  const QMargins frame =
      windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const int slack = std::max(frame.top() + frame.bottom(), 32);
  const QSize room(area.width() - std::max(frame.left() + frame.right(), 8),
                   area.height() - slack);
  const QSize fitted = size().boundedTo(room).expandedTo(minimumSizeHint());
  if (fitted != size()) resize(fitted);
}

}  // namespace nestmark::ui
