// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The main window: the marker character and the space count that the
// listings use, the command "process files", "Exit" and the about label.
#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <string>

#include "run/file_processor.h"
#include <memory>

#include "ui/listing_batch.h"
#include "ui/up_down.h"

class QCheckBox;
class QFileDialog;
class QPushButton;

namespace nestmark::ui {

class Edit;
class Label;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  using FileLister = nestmark::ui::FileLister;

  // Lists through the context of the batch under way (one made from the
  // settings now in effect when there is none), one write a line.
  FileOutcome ListWithEngine(const ListingSource& source,
                             const std::string& result);

  // Builds the controls, then sets the engine's options to their defaults.
  // Without a lister, files are listed with ListWithEngine.
  explicit TForm1(QWidget* parent = nullptr, FileLister lister = {});
  ~TForm1() override;

  // The settings the next listing is written with.
  const ProcessOptions& Options() const { return settings_; }

  // How long a batch runs before its progress box shows; negative: never.
  void SetProgressDelay(std::chrono::milliseconds delay) {
    progress_delay_ = delay;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Button3Click();
  void UpDown1Changing(bool* allow_change);
  void UpDown1Click(UpDown::Button button);
  void UpDown2Click(UpDown::Button button);
  void Button1Click();
  void Label4Click();
  void Edit1Exit();
  void CheckBox1Click(bool checked);

  void BuildDialogs();
  void BuildControls();

  QFileDialog* SaveDialog1;
  QFileDialog* OpenDialog1;
  QPushButton* Button3;
  UpDown* UpDown1;
  Edit* Edit3;
  Edit* Edit2;
  QCheckBox* CheckBox1;
  QPushButton* Button1;
  Label* Label1;
  Edit* Edit1;
  UpDown* UpDown2;
  Label* Label2;
  Label* Label3;
  Label* Label4;

  // The settings, written on the window's thread alone. A batch lists
  // through a context of its own made from a copy of them, which carries
  // the block comment state from file to file; the window keeps that state
  // from batch to batch.
  ProcessOptions settings_;
  bool comment_open_ = false;
  std::unique_ptr<Context> batch_context_;
  FileLister lister_;
  std::chrono::milliseconds progress_delay_{1000};
  ListingBatch* running_ = nullptr;  // the batch under way, if any
  bool close_when_done_ = false;     // the window was closed meanwhile
  // What the dialogs propose next time within this run.
  QString last_result_;
  QString first_source_;
  QString source_filter_;
};

}  // namespace nestmark::ui
