// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "engine/listing_writer.h"

namespace nestmark::cli {

namespace {

// What ClearProgressForEnd needs, of the line drawn last: no lock, as a
// signal handler reads it.
std::atomic<int> end_fd{-1};
std::atomic<size_t> end_shown{0};  // columns on screen; 0: none
std::atomic<bool> end_escapes{true};
static_assert(std::atomic<size_t>::is_always_lock_free);

// Back to the start of the line, and erase to its end.
constexpr std::string_view kErase = "\r\033[K";

// Longer than any line FormatProgress makes.
constexpr size_t kMaxShown = 256;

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
  const std::string count =
      std::to_string(c.files_done) + "/" + std::to_string(c.files_total);
  std::vector<std::string> parts{count + " files", Megabytes(c.bytes_done)};
  if (seconds > 0)
    parts.push_back(Megabytes(static_cast<uint64_t>(
                        static_cast<double>(c.bytes_done) / seconds)) +
                    "/s");
  if (c.files_done > 0)
    parts.push_back(Duration(static_cast<double>(c.files_total - c.files_done) *
                             seconds / static_cast<double>(c.files_done)) +
                    " left");
  // Whole parts only: a number cut short would tell a wrong one.
  std::string line;
  for (const std::string& part : parts) {
    const size_t size =
        line.empty() ? part.size() : line.size() + 2 + part.size();
    if (size > width) break;
    if (!line.empty()) line += ", ";
    line += part;
  }
  if (line.empty() && count.size() <= width) line = count;
  return line;
}

bool TakesEscapes(const char* term) {
  return term && *term && strcmp(term, "dumb") != 0;
}

ProgressLine::ProgressLine(int fd, size_t files, Clock now, const char* term)
    : fd_(fd),
      now_(std::move(now)),
      escapes_(TakesEscapes(term)),
      start_(now_()),
      files_(files) {}

ProgressLine::~ProgressLine() { Finish(); }

size_t ProgressLine::Width() const {
  winsize ws;
  // 0 columns: a terminal that does not know its width.
  const size_t columns =
      ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
  return columns - 1;
}

void ProgressLine::Tick() {
  std::lock_guard lock(mu_);
  if (finished_) return;
  const auto now = now_();
  if (now - start_ < kDelay || (shown_ > 0 && now - drawn_at_ < kInterval))
    return;
  ProgressCounts c;
  c.files_total = files_;
  c.files_done = std::min(done_.load(std::memory_order_relaxed), files_);
  c.bytes_done = std::max(bytes_.load(std::memory_order_relaxed),
                          read_.load(std::memory_order_relaxed));
  const size_t width = Width();
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::string text = FormatProgress(c, seconds, width);
  drawn_at_ = now;
  if (text.empty()) {
    if (shown_ > 0) Put(Clear(), 0);
    return;
  }
  std::string line = "\r" + text;
  if (escapes_) {
    line += kErase.substr(1);
  } else if (shown_ > text.size()) {
    // Spaces over the rest of the line before, within the width: a
    // terminal that has shrunk since would wrap them.
    line.append(std::min(shown_, width) - text.size(), ' ');
  }
  Put(line, text.size());
}

void ProgressLine::Write(std::string_view bytes) {
  std::lock_guard lock(mu_);
  Put(Clear().append(bytes), 0);
}

void ProgressLine::Finish() {
  std::lock_guard lock(mu_);
  if (shown_ > 0) Put(Clear(), 0);
  finished_ = true;
}

std::string ProgressLine::Clear() const {
  if (shown_ == 0) return {};
  if (escapes_) return std::string(kErase);
  return "\r" + std::string(shown_, ' ') + "\r";
}

void ProgressLine::Put(std::string_view bytes, size_t shown) {
  // While the write is under way the screen may show either line: the end
  // clears the longer.
  end_fd.store(fd_);
  end_escapes.store(escapes_);
  end_shown.store(std::min(std::max(shown_, shown), kMaxShown));
  iovec v{const_cast<char*>(bytes.data()), bytes.size()};
  WriteFully(fd_, &v, 1);  // a failing display is no reason to stop
  shown_ = shown;
  end_shown.store(std::min(shown, kMaxShown));
}

void ClearProgressForEnd() {
  const size_t shown = end_shown.load();
  const int fd = end_fd.load();
  if (shown == 0 || fd < 0) return;
  if (end_escapes.load()) {
    (void)!write(fd, kErase.data(), kErase.size());
    return;
  }
  static constexpr char kBlank[] =
      "\r                                                                "
      "                                                                "
      "                                                                "
      "                                                                ";
  static_assert(sizeof kBlank - 1 == 1 + kMaxShown);
  (void)!write(fd, kBlank, 1 + shown);
  (void)!write(fd, "\r", 1);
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
