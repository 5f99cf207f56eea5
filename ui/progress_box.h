// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The box that a long batch shows beside the window: which file of how many
// is being listed, and Cancel.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace nestmark::ui {

class ProgressBox : public QDialog {
  Q_OBJECT

 public:
  ProgressBox(int files, QWidget* parent);

  // File `index` (from 0) is being listed now.
  void Show(int index, const QString& path);

  // The batch stops after the file being listed: the box says so, and stays
  // until the batch is over. Cancel is done with.
  void Stopping();

  // Cancel, Escape and the close box: asks for the stop, hides nothing.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 signals:
  void CancelRequested();

 private:
  void ShowCount();

  int files_;
  int index_ = 0;
  bool stopping_ = false;
  QLabel* count_;
  QLabel* path_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

}  // namespace nestmark::ui
