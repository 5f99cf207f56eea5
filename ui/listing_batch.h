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

#include "run/file_processor.h"
#include "ui/source_open.h"

class QWidget;

namespace nestmark::ui {

class ProgressBox;

// Appends the listing of one source, opened by the batch (its path in bytes
// and its descriptor), to the result file. Called on the batch's thread, one
// call at a time.
using FileLister = std::function<FileOutcome(const ListingSource& source,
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

  // Stops the batch after the listing being made. A source not yet listed
  // because it waits for input (a FIFO with no writer) is dropped at once.
  void Cancel();

  // Whether the listing under way reads or writes something other than a
  // regular file: a FIFO or a device, which may keep it waiting for ever on
  // another program. Once Cancel has been called, false means the batch
  // ends in its own time.
  bool OpenEnded() const { return open_ended_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // On the batch's thread: opens the source at `path` and lists it, unless
  // the batch is stopped first.
  void ListFile(const std::string& path, const std::string& result,
                std::vector<FileOutcome>& outcomes);
  void ShowProgress();

  QWidget* window_;
  FileLister lister_;
  std::chrono::milliseconds progress_delay_;
  QStringList sources_;
  int current_ = 0;  // the source being listed, as last told
  QPointer<ProgressBox> box_;
  BatchStop stop_;
  std::atomic<bool> open_ended_{false};
};

}  // namespace nestmark::ui
