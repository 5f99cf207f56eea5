// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The one-line progress display of a long run on standard error: files done
// of all, bytes listed, rate and time left. It appears after about a second,
// is redrawn a few times a second, and is cleared before every message and
// at the end.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "cli/options.h"

namespace nestmark::cli {

struct ProgressCounts {
  size_t files_done = 0;
  size_t files_total = 0;
  uint64_t bytes_done = 0;  // of the files done
};

// The text of the line after `seconds` of the run, cut to `width` bytes
// (0: not cut), such as "120/5400 files, 35.2 MB, 210.4 MB/s, 0:05 left".
// The time left assumes the files to come take as long as those done: it
// needs no size of a file before the file is listed.
std::string FormatProgress(const ProgressCounts& counts, double seconds,
                           size_t width);

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kDelay{1000};
  static constexpr std::chrono::milliseconds kInterval{250};

  // A run of `files` files drawn on `fd`; the run starts now.
  ProgressLine(int fd, size_t files,
               Clock now = &std::chrono::steady_clock::now);

  // One more file is done, of `bytes`. Cheap: called for every file.
  void FileDone(uint64_t bytes) {
    done_.fetch_add(1, std::memory_order_relaxed);
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
  }
  // Draws the line when it is due.
  void Tick();
  // Writes `bytes` (whole message lines) with the line cleared first; it is
  // drawn again at the next tick.
  void Write(std::string_view bytes);
  // Clears the line for good.
  void Finish();

 private:
  void Put(std::string_view bytes);
  int fd_;
  Clock now_;
  std::chrono::steady_clock::time_point start_, drawn_at_;
  std::atomic<size_t> done_{0};
  std::atomic<uint64_t> bytes_{0};
  std::mutex mu_;  // guards what follows and every write to fd_
  size_t files_;
  bool drawn_ = false;
  bool finished_ = false;
};

// Whether a run shows progress: always, never, or on a terminal that does
// not also receive the listing.
bool ShowProgress(Options::When when, bool err_is_terminal,
                  bool listing_to_terminal);

// Runs the display of one run on a thread of its own: ticks until
// destroyed, which clears the line.
class ProgressRunner {
 public:
  explicit ProgressRunner(ProgressLine& line);
  ~ProgressRunner();
  ProgressRunner(const ProgressRunner&) = delete;
  ProgressRunner& operator=(const ProgressRunner&) = delete;

 private:
  ProgressLine& line_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace nestmark::cli
