// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The one-line progress display of a long run on standard error: files done
// of all, bytes listed, rate and time left. It appears after about a second,
// is redrawn a few times a second, and is cleared before every message, at
// the end, and before the message of a signal that ends the program.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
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
  uint64_t bytes_done = 0;  // of the files done, or read so far
};

inline constexpr size_t kAnyWidth = SIZE_MAX;

// The text of the line after `seconds` of the run, such as
// "120/5400 files, 35.2 MB, 210.4 MB/s, 0:05 left", in at most `width`
// columns: the parts that do not fit are left out from the end, then
// " files"; "" when not even the count fits. The time left assumes the
// files to come take as long as those done: it needs no size of a file
// before the file is listed.
std::string FormatProgress(const ProgressCounts& counts, double seconds,
                           size_t width = kAnyWidth);

// Whether a terminal named `term` (TERM) takes escape sequences: not when
// it is "dumb" or unnamed.
bool TakesEscapes(const char* term);

// The line on one terminal. There is one at a time in a program: the one
// drawn last is what ClearProgressForEnd clears.
class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kDelay{1000};
  static constexpr std::chrono::milliseconds kInterval{250};

  // A run of `files` files drawn on `fd`, a terminal of type `term`; the
  // run starts now. On a terminal that takes no escape sequences the line
  // is cleared with spaces.
  ProgressLine(int fd, size_t files,
               Clock now = &std::chrono::steady_clock::now,
               const char* term = std::getenv("TERM"));
  ~ProgressLine();  // clears the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // One more file is done, of `bytes`. Cheap: called for every file.
  void FileDone(uint64_t bytes) {
    done_.fetch_add(1, std::memory_order_relaxed);
    bytes_.fetch_add(bytes, std::memory_order_relaxed);
  }
  // `bytes` more read of any source, from any thread, as a pass reads
  // them (a block at a time, not a line): the line then counts a large
  // file while it is listed. It shows the larger of these and the bytes of
  // the files done; a file listed twice is read twice.
  void Read(uint64_t bytes) {
    read_.fetch_add(bytes, std::memory_order_relaxed);
  }
  // Draws the line when it is due, in the terminal's width less one
  // column: a line that reaches the last column wraps on some terminals.
  // Where nothing fits, nothing is drawn.
  void Tick();
  // Writes `bytes` (whole message lines) with the line cleared first, in
  // one write; it is drawn again at the next tick.
  void Write(std::string_view bytes);
  // Clears the line for good.
  void Finish();

 private:
  // Writes `bytes`, after which `shown` columns of the line are on screen.
  void Put(std::string_view bytes, size_t shown);
  std::string Clear() const;
  size_t Width() const;
  int fd_;
  Clock now_;
  bool escapes_;
  std::chrono::steady_clock::time_point start_, drawn_at_;
  std::atomic<size_t> done_{0};
  std::atomic<uint64_t> bytes_{0};
  std::atomic<uint64_t> read_{0};
  std::mutex mu_;  // guards what follows and every write to fd_
  size_t files_;
  size_t shown_ = 0;  // columns of the line on screen; 0: none
  bool finished_ = false;
};

// Clears the progress line on screen, if any, so that what follows starts
// a line of its own: for the end of the program, on any thread, from a
// signal handler too (it makes one write(2) and nothing else).
void ClearProgressForEnd();

// Whether a run shows progress: always, never, or on a terminal that does
// not also receive the listing (`listing_to_terminal`: or input typed there).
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
