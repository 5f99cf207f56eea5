// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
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
                     std::to_string(c.files_total) + " files";
  double left = -1;
  if (c.bytes_total > 0) {
    line += ", " + Megabytes(c.bytes_done);
    if (seconds > 0) {
      double rate = static_cast<double>(c.bytes_done) / seconds;
      line += ", " + Megabytes(static_cast<uint64_t>(rate)) + "/s";
      if (c.bytes_done > 0)
        left = static_cast<double>(c.bytes_total - c.bytes_done) / rate;
    }
  } else if (c.files_done > 0) {
    left = static_cast<double>(c.files_total - c.files_done) * seconds /
           static_cast<double>(c.files_done);
  }
  if (left >= 0) line += ", " + Duration(left) + " left";
  if (width > 0 && line.size() > width) line.resize(width);
  return line;
}

ProgressLine::ProgressLine(int fd, size_t files, Clock now)
    : fd_(fd), now_(std::move(now)), start_(now_()), files_(files) {}

void ProgressLine::SetSizes(std::vector<uint64_t> sizes) {
  std::lock_guard lock(mu_);
  sizes_ = std::move(sizes);
  total_ = 0;
  for (uint64_t s : sizes_) total_ += s;
}

void ProgressLine::Tick() {
  std::lock_guard lock(mu_);
  if (finished_) return;
  const auto now = now_();
  if (now - start_ < kDelay || (drawn_ && now - drawn_at_ < kInterval)) return;
  ProgressCounts c;
  c.files_total = files_;
  c.files_done = std::min(done_.load(std::memory_order_relaxed), files_);
  for (; summed_ < c.files_done && summed_ < sizes_.size(); ++summed_)
    bytes_done_ += sizes_[summed_];
  c.bytes_done = bytes_done_;
  c.bytes_total = total_;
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

ProgressRunner::ProgressRunner(ProgressLine& line,
                               const std::vector<ListingSource>& sources)
    : line_(line) {
  try {
    Start(sources);
  } catch (const std::system_error&) {
    // No thread to spare: the run goes on without the display.
  }
}

void ProgressRunner::Start(const std::vector<ListingSource>& sources) {
  thread_ = std::thread([this, &sources] {
    // The sizes are learnt here, beside the run, so that they cost the run
    // nothing; a short run stops this early.
    std::vector<uint64_t> sizes;
    sizes.reserve(sources.size());
    for (const ListingSource& s : sources) {
      struct stat st;
      bool sized =
          s.fd < 0 && stat(s.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
      sizes.push_back(sized ? static_cast<uint64_t>(st.st_size) : 0);
      if ((sizes.size() & 255) == 0) {
        std::lock_guard lock(mu_);
        if (stop_) return;
      }
    }
    line_.SetSizes(std::move(sizes));
    std::unique_lock lock(mu_);
    while (!stop_) {
      lock.unlock();
      line_.Tick();
      lock.lock();
      cv_.wait_for(lock, ProgressLine::kInterval, [this] { return stop_; });
    }
  });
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
