// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "engine/listing_writer.h"

namespace nestmark::cli {

namespace {

// Back to the start of the line, and erase to its end.
constexpr std::string_view kClear = "\r\033[K";

std::string Megabytes(uint64_t bytes) {
  char text[32];
  snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

std::string Duration(double seconds) {
  uint64_t s = static_cast<uint64_t>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64,
             s / 3600, s / 60 % 60, s % 60);
  else
    snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, s / 60, s % 60);
  return text;
}

}  // namespace

std::string FormatProgress(const ProgressCounts& c, double seconds,
                           size_t width) {
  std::string line = std::to_string(c.files_done) + "/" +
                     std::to_string(c.files_total) + " files, " +
                     Megabytes(c.bytes_done);
  if (seconds > 0)
    line += ", " +
            Megabytes(static_cast<uint64_t>(static_cast<double>(c.bytes_done) /
                                            seconds)) +
            "/s";
  if (c.files_done > 0)
    line += ", " +
            Duration(static_cast<double>(c.files_total - c.files_done) *
                     seconds / static_cast<double>(c.files_done)) +
            " left";
  if (width > 0 && line.size() > width) line.resize(width);
  return line;
}

ProgressLine::ProgressLine(int fd, size_t files, Clock now)
    : fd_(fd), now_(std::move(now)), start_(now_()), files_(files) {}

void ProgressLine::Tick() {
  std::lock_guard lock(mu_);
  if (finished_) return;
  const auto now = now_();
  if (now - start_ < kDelay || (drawn_ && now - drawn_at_ < kInterval)) return;
  ProgressCounts c;
  c.files_total = files_;
  c.files_done = std::min(done_.load(std::memory_order_relaxed), files_);
  c.bytes_done = bytes_.load(std::memory_order_relaxed);
  // A line as wide as the terminal would wrap, and the next one could not
  // clear it.
  size_t width = 79;
  winsize ws;
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) width = ws.ws_col - 1;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string text = "\r" + FormatProgress(c, seconds, width) + "\033[K";
  Put(text);
  drawn_ = true;
  drawn_at_ = now;
}

void ProgressLine::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  if (drawn_) Put(kClear);
  drawn_ = false;
  Put(bytes);
}

void ProgressLine::Finish() {
  std::lock_guard lock(mu_);
  if (drawn_) Put(kClear);
  drawn_ = false;
  finished_ = true;
}

void ProgressLine::Put(std::string_view bytes) {
  iovec v{const_cast<char*>(bytes.data()), bytes.size()};
  WriteFully(fd_, &v, 1);  // a failing display is no reason to stop
}

bool ShowProgress(Options::When when, bool err_is_terminal,
                  bool listing_to_terminal) {
  switch (when) {
    case Options::When::kAlways: return true;
    case Options::When::kNever: return false;
    case Options::When::kAuto: break;
  }
  // A listing on the same screen would be torn by the redrawn line.
  return err_is_terminal && !listing_to_terminal;
}

ProgressRunner::ProgressRunner(ProgressLine& line) : line_(line) {
  try {
    thread_ = std::thread([this] {
      std::unique_lock lock(mu_);
      while (!stop_) {
        lock.unlock();
        line_.Tick();
        lock.lock();
        cv_.wait_for(lock, ProgressLine::kInterval, [this] { return stop_; });
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: the run goes on without the display.
  }
}

ProgressRunner::~ProgressRunner() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
  line_.Finish();
}

}  // namespace nestmark::cli
