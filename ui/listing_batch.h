// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// One run of "process files": the chosen sources listed one after another
// on a thread of their own, while the window's thread keeps the window
// painted and drops what is clicked or typed on it meanwhile.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/file_processor.h"

class QWidget;

namespace nestmark::ui {

class ProgressBox;

// Appends the listing of one source (path bytes) to the result file. Called
// on the batch's thread, one call at a time.
using FileLister = std::function<FileOutcome(const std::string& source,
                                             const std::string& result)>;

class ListingBatch : public QObject {
  Q_OBJECT

 public:
  // A batch still running after `progress_delay` shows the progress box;
  // a negative delay never shows it.
  ListingBatch(QWidget* window, FileLister lister,
               std::chrono::milliseconds progress_delay);

  // Lists `sources` in their order into `result` and returns once the last
  // listing is written, or the current one after Cancel: the outcomes of
  // the listings made, every one of them whole. The busy cursor shows from
  // the start to the end. What the lister throws is thrown on from here,
  // once the batch's thread has ended; the remaining sources are dropped.
  std::vector<FileOutcome> Run(const QStringList& sources,
                               const std::string& result);

  // Stops the batch after the listing being made.
  void Cancel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowProgress();

  QWidget* window_;
  FileLister lister_;
  std::chrono::milliseconds progress_delay_;
  QStringList sources_;
  int current_ = 0;  // the source being listed, as last told
  QPointer<ProgressBox> box_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace nestmark::ui
