// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Qt's own file dialog, kept wholly on the screen and leaving no completion
// list behind.
#pragma once

#include <QFileDialog>

namespace nestmark::ui {

class FileDialog : public QFileDialog {
  Q_OBJECT

 public:
  FileDialog(QWidget* parent, const QString& caption);

 protected:
  void showEvent(QShowEvent* event) override;

 public:
  void done(int result) override;

 private:
  void FitToScreen();
};

}  // namespace nestmark::ui
