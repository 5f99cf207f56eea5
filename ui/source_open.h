// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Opening a source on a batch's thread without hanging on another program:
// a FIFO opens at once and is then waited on until its writer writes or
// goes, as nestmark-cli waits for it, and that wait ends the moment the
// batch is stopped.
#pragma once

#include <atomic>
#include <string>

namespace nestmark::ui {

class BatchStop {
 public:
  BatchStop();
  ~BatchStop();
  BatchStop(const BatchStop&) = delete;
  BatchStop& operator=(const BatchStop&) = delete;

  // From any thread; a wait under way returns at once.
  void Request();
  bool Requested() const { return requested_; }

  // Waits until `fd` has bytes to read or its last writer has gone. False
  // when the stop came first.
  bool WaitForInput(int fd) const;

 private:
  std::atomic<bool> requested_{false};
  int wake_;  // an eventfd; -1 when none could be made
};

struct OpenedSource {
  int fd = -1;  // blocking again, for the engine's reads; the caller closes it
  int error = 0;         // errno of a failed open, with fd -1
  bool regular = false;  // a regular file: its listing ends in its own time
};

// Opens `path` for reading. Anything but a regular file or a directory is
// waited on until it has input; stopped meanwhile, returns fd -1, error 0.
OpenedSource OpenSource(const std::string& path, const BatchStop& stop);

}  // namespace nestmark::ui
