// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/progress_box.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/screen_place.h"

namespace nestmark::ui {

namespace {

// Wide enough for most paths; a longer one loses its middle, never its name.
constexpr int kPathWidth = 360;

}  // namespace

ProgressBox::ProgressBox(int files, QWidget* parent)
    : QDialog(parent), files_(files) {
  setObjectName(QStringLiteral("ProgressBox"));
  setWindowTitle(QCoreApplication::applicationName());
  // Not modal: the desktop's close requests to a window under a modal box
  // never reach it, and the window's close must stop the batch. The batch
  // drops the window's input itself.
  setWindowModality(Qt::NonModal);
  auto* layout = new QVBoxLayout(this);
  count_ = new QLabel(this);
  count_->setObjectName(QStringLiteral("count"));
  path_ = new QLabel(this);
  path_->setObjectName(QStringLiteral("path"));
  path_->setMinimumWidth(kPathWidth);
  path_->setTextFormat(Qt::PlainText);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, files);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  layout->addWidget(count_);
  layout->addWidget(path_);
  layout->addWidget(bar_);
  layout->addWidget(buttons);
  // Cancel, Escape and the close box all end up in reject().
  connect(buttons, &QDialogButtonBox::rejected, this, &ProgressBox::reject);
}

void ProgressBox::Show(int index, const QString& path) {
  index_ = index;
  ShowCount();
  path_->setText(
      path_->fontMetrics().elidedText(path, Qt::ElideMiddle, kPathWidth));
  path_->setToolTip(path);
  bar_->setValue(index);
}

void ProgressBox::Stopping() {
  stopping_ = true;
  cancel_->setEnabled(false);
  ShowCount();
}

void ProgressBox::reject() {
  // The listing being written goes on for a while; the box stays for it, so
  // that it is clear the batch has not ended yet.
  if (!stopping_) emit CancelRequested();
}

void ProgressBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Beside the window, not over it: its close box and Exit end the batch.
  PlaceOnScreen(this, Placement::kBesideParent);
}

void ProgressBox::ShowCount() {
  count_->setText((stopping_ ? QStringLiteral("Stopping after file %1 of %2")
                             : QStringLiteral("Listing file %1 of %2"))
                      .arg(index_ + 1)
                      .arg(files_));
}

}  // namespace nestmark::ui
