// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/parallel_lister.h"

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace nestmark::cli {

namespace {

// Listings held in memory are bounded by the bytes of their sources: files
// together above kBudget wait for earlier ones to be written, and a file
// above kMaxAhead is listed in its turn, streaming, as it would be alone.
constexpr size_t kBudget = 32 << 20;
constexpr size_t kMaxAhead = 4 << 20;
// A slot whose buffer grew past this gives the memory back after use.
constexpr size_t kKeepCapacity = 1 << 20;

struct Task {
  bool done = false;
  size_t reserved = 0;  // bytes of the budget this task holds
  bool listed = false;  // listed ahead (false: list it in its turn)
  bool ends_in_comment = false;
  std::string bytes;
  FileOutcome outcome;
};

}  // namespace

int AvailableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void ListInParallel(Context& ctx, const std::vector<ListingSource>& sources,
                    const ListingResult& result, int jobs,
                    const std::function<void(const FileOutcome&)>& report) {
  // One descriptor for the whole run; the files listed in their turn open
  // the result again, as every single listing does.
  int out_fd = result.fd;
  std::string open_error;
  if (out_fd < 0) {
    out_fd = open(result.path.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (out_fd < 0) open_error = result.path + ": " + strerror(errno);
  }
  const ResultIdentity identity = ResultIdentity::Of(out_fd);

  // Large listings come and go on many threads: keep them out of the
  // per-thread heaps, where freed memory would stay with the process.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  const size_t window = 2 * static_cast<size_t>(jobs) + 2;
  std::mutex mu;
  std::condition_variable work_cv, done_cv;
  // Task i lives in slot i % window until it is written; workers take only
  // tasks within the window, so a slot is always free when taken.
  std::vector<Task> tasks(window);
  size_t next = 0;     // the next task a worker takes
  size_t written = 0;  // tasks before this one are written
  bool stop = false;
  size_t in_flight = 0;  // budget held by tasks listed ahead
  std::condition_variable budget_cv;

  auto worker = [&] {
    Context local;
    local.Options = ctx.Options;
    StructureWatch watch;
    if (ctx.Watch) local.Watch = &watch;
    std::unique_lock lock(mu);
    for (;;) {
      work_cv.wait(lock, [&] {
        return stop || (next < sources.size() && next < written + window);
      });
      if (stop) return;
      size_t i = next++;
      const ListingSource& source = sources[i];
      // The slot is this worker's alone until it is marked done.
      Task& slot = tasks[i % window];
      lock.unlock();
      if (source.fd < 0) {
        local.Scan = ScanState{};
        // The task the writer waits for never waits for the budget.
        auto admit = [&](size_t size) {
          if (size > kMaxAhead) return false;
          std::unique_lock budget_lock(mu);
          budget_cv.wait(budget_lock, [&] {
            return in_flight + size <= kBudget || i == written;
          });
          in_flight += size;
          slot.reserved = size;
          return true;
        };
        slot.listed = ListAhead(local, source.path, identity, admit, slot.bytes,
                                slot.outcome);
        slot.ends_in_comment = local.Scan.InBlockComment;
        if (local.WriteBuffer.size() > kKeepCapacity) local.WriteBuffer = {};
      }
      lock.lock();
      slot.done = true;
      if (i == written) done_cv.notify_one();  // only the writer waits, for it
    }
  };
  std::vector<std::thread> threads;
  // No more workers than files.
  const size_t workers = std::min(static_cast<size_t>(jobs), sources.size());
  for (size_t t = 0; t < workers; ++t) threads.emplace_back(worker);

  int write_error = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    Task& task = tasks[i % window];
    {
      std::unique_lock lock(mu);
      done_cv.wait(lock, [&] { return task.done; });
    }
    if (!task.listed || ctx.Scan.InBlockComment) {
      // In its turn: the file was left for now, or it starts inside a block
      // comment that the file before left open.
      report(ProcessFile(ctx, sources[i], result));
    } else {
      FileOutcome& outcome = task.outcome;
      if (!task.bytes.empty()) {
        ctx.Scan.InBlockComment = task.ends_in_comment;
        if (!open_error.empty()) {
          outcome.result_error = open_error;
        } else {
          // A result that failed once takes nothing more.
          iovec all{task.bytes.data(), task.bytes.size()};
          if (write_error == 0) write_error = WriteFully(out_fd, &all, 1);
          if (write_error != 0)
            outcome.result_error = result.path + ": " + strerror(write_error);
        }
      }
      report(outcome);
    }
    {
      // Free the slot for the task one window ahead; its buffer keeps its
      // capacity, so the steady state allocates nothing.
      std::lock_guard lock(mu);
      task.done = task.listed = false;
      if (task.bytes.capacity() > kKeepCapacity) task.bytes = std::string();
      task.bytes.clear();
      task.outcome = FileOutcome{};
      in_flight -= task.reserved;
      task.reserved = 0;
      written = i + 1;
    }
    work_cv.notify_one();  // one more task fits the window
    budget_cv.notify_all();
  }

  {
    std::lock_guard lock(mu);
    stop = true;
  }
  work_cv.notify_all();
  for (std::thread& t : threads) t.join();
  if (result.fd < 0 && out_fd >= 0 && close(out_fd) != 0) {
    FileOutcome outcome;
    outcome.result_error = result.path + ": " + strerror(errno);
    report(outcome);
  }
}

}  // namespace nestmark::cli
