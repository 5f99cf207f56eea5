// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/parallel_lister.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace nestmark::cli {

namespace {

// Listings held in memory, finished or growing, take at most kBudget bytes
// together, and one listing at most kShare: a file whose listing (or whose
// size on disk) would pass its share is listed in its turn, streaming. The
// listing the writer waits for may pass the budget, never its share, so the
// writer never waits for the budget.
constexpr size_t kBudget = 32 << 20;
constexpr size_t kShare = 4 << 20;
// Scratch that grew past this gives the memory back after use.
constexpr size_t kKeepCapacity = 256 << 10;

// How long the writer waits for a listing a worker is still making before
// it lists the file itself: at most kPatience, less after waits that came to
// nothing (on a busy machine a worker may not run for a long time), more
// again after waits that paid off.
constexpr auto kPatience = std::chrono::microseconds(2000);
// Waiting workers are woken once this many tasks are free for them, not
// for every task.
constexpr size_t kBatch = 8;

constexpr size_t kNone = SIZE_MAX;

struct Task {
  size_t index = kNone;  // the task this slot holds, kNone when free
  bool done = false;
  // The writer listed it itself: the worker still on it frees the slot.
  bool abandoned = false;
  bool listed = false;  // listed ahead (false: list it in its turn)
  bool ends_in_comment = false;
  size_t reserved = 0;  // bytes of the budget this task holds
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

void ListInParallel(Context& ctx, const std::vector<SourceEntry>& entries,
                    const ListingResult& result, int jobs,
                    const std::function<void(const FileOutcome&)>& report) {
  const ResultIdentity identity = ResultIdentity::Of(result.fd);
  const size_t window = 2 * static_cast<size_t>(std::max(jobs, 1)) + 2;
  std::mutex mu;
  // Workers wait on work_cv for a task, the writer on done_cv for the task
  // in its turn, growing listings on budget_cv for memory.
  std::condition_variable work_cv, done_cv, budget_cv;
  // Task i lives in slot i % window until it is written; workers take only
  // tasks within the window, so a slot is always free when taken.
  std::vector<Task> tasks(window);
  size_t next = 0;     // the next task a worker takes
  size_t written = 0;  // tasks before this one are written
  bool stop = false;
  size_t in_flight = 0;  // budget held by tasks listed ahead
  // While the writer needs a descriptor that workers may hold, they start
  // nothing new and give back what is waiting for memory.
  bool hold = false;
  size_t opening = 0;         // workers inside ListAhead
  size_t budget_waiters = 0;  // on budget_cv: woken only when it may help

  // Frees a slot for the task one window ahead; its buffer keeps its
  // capacity, so the steady state allocates nothing. With mu held.
  auto release = [&](Task& task) {
    task.index = kNone;
    task.done = task.listed = task.abandoned = false;
    if (task.bytes.capacity() > kKeepCapacity) task.bytes = std::string();
    task.bytes.clear();
    task.outcome = FileOutcome{};
    in_flight -= task.reserved;
    task.reserved = 0;
  };

  auto worker = [&] {
    std::unique_ptr<Context> local;
    StructureWatch watch;
    try {
      local = std::make_unique<Context>();
      local->Options = ctx.Options;
      if (ctx.Watch) local->Watch = &watch;
    } catch (const std::bad_alloc&) {
      local.reset();  // this worker only hands its tasks on
    }
    std::unique_lock lock(mu);
    for (;;) {
      work_cv.wait(lock, [&] {
        return stop ||
               (!hold && next < entries.size() && next < written + window &&
                tasks[next % window].index == kNone);
      });
      if (stop) return;
      size_t i = next++;
      const SourceEntry& entry = entries[i];
      // The slot is this worker's alone until it is marked done.
      Task& slot = tasks[i % window];
      slot.index = i;
      if (local && entry.error.empty() && entry.source.fd < 0) {
        ++opening;
        lock.unlock();
        local->Scan = ScanState{};
        // Asked with the bytes the listing will hold at least.
        auto admit = [&](size_t size) {
          if (size > kShare) return false;
          if (size <= slot.reserved) return true;
          std::unique_lock budget_lock(mu);
          ++budget_waiters;
          budget_cv.wait(budget_lock, [&] {
            return in_flight + size - slot.reserved <= kBudget ||
                   i == written || hold || slot.abandoned;
          });
          --budget_waiters;
          if (slot.abandoned) return false;  // the writer listed it
          if (in_flight + size - slot.reserved > kBudget && i != written)
            return false;  // held: the writer needs the descriptor
          in_flight += size - slot.reserved;
          slot.reserved = size;
          return true;
        };
        try {
          slot.listed = ListAhead(*local, entry.source.path, identity, admit,
                                  slot.bytes, slot.outcome);
        } catch (const std::bad_alloc&) {
          slot.listed = false;
          slot.outcome = FileOutcome{};
        }
        slot.ends_in_comment = local->Scan.InBlockComment;
        if (local->WriteBuffer.size() > kKeepCapacity) local->WriteBuffer = {};
        if (local->ReadBuffer.size() > kKeepCapacity) local->ReadBuffer = {};
        lock.lock();
        if (--opening == 0 && hold) done_cv.notify_all();
      }
      if (slot.abandoned) {
        release(slot);
        work_cv.notify_one();  // the slot is free again
      } else {
        slot.done = true;
        if (i == written) done_cv.notify_all();  // only the writer waits
      }
    }
  };

  // Opens a source in its turn; a descriptor that workers hold is waited
  // for, so a low descriptor limit fails only where one thread would.
  auto open_in_turn = [&](const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
    {
      std::unique_lock lock(mu);
      hold = true;
      budget_cv.notify_all();
      done_cv.wait(lock, [&] { return opening == 0; });
    }
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int err = errno;
    {
      std::lock_guard lock(mu);
      hold = false;
    }
    work_cv.notify_all();
    errno = err;
    return fd;
  };

  auto list_in_turn = [&](const ListingSource& source) {
    if (source.fd >= 0) return ProcessFile(ctx, source, result);
    int fd = open_in_turn(source.path);
    if (fd < 0) {
      FileOutcome outcome;
      outcome.source = source.path;
      outcome.source_error = PathError(source.path, errno);
      return outcome;
    }
    FileOutcome outcome = ProcessFile(ctx, {source.path, fd}, result);
    close(fd);
    return outcome;
  };

  std::vector<std::thread> threads;
  // Workers never take SIGINT or SIGTERM: the writer does, between writes.
  sigset_t ending, before;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  if (jobs > 1) {
    // Large listings come and go on many threads: keep them out of the
    // per-thread heaps, where freed memory would stay with the process.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // No more workers than files, and fewer when no more can be made.
    const size_t wanted = std::min(static_cast<size_t>(jobs), entries.size());
    for (size_t t = 0; t < wanted; ++t) {
      try {
        threads.emplace_back(worker);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  const bool ahead = !threads.empty();

  // The writer never waits long for a worker: a task no worker has taken it
  // takes itself, and one a worker is still on after the patience it lists
  // itself too, so that workers never make a run slower than one thread.
  auto patience = kPatience;
  const size_t batch = std::max<size_t>(1, std::min(kBatch, window / 2));
  for (size_t i = 0; i < entries.size(); ++i) {
    Task& task = tasks[i % window];
    bool own = !ahead;  // listed here, in its turn; the slot is not used
    if (ahead) {
      std::unique_lock lock(mu);
      if (next == i) {
        next = i + 1;
        own = true;
      } else if (task.done) {
        // Workers are ahead: waiting for them is worth more again.
        patience =
            std::min(kPatience, patience + std::chrono::microseconds(10));
      } else {
        if (done_cv.wait_for(lock, patience, [&] { return task.done; })) {
          patience =
              std::min(kPatience, 2 * patience + std::chrono::microseconds(1));
        } else {
          patience /= 2;
          task.abandoned = true;
          budget_cv.notify_all();
          own = true;
        }
      }
    }
    const SourceEntry& entry = entries[i];
    if (!entry.error.empty()) {
      FileOutcome outcome;
      outcome.source_error = entry.error;
      report(outcome);
    } else if (own || !task.listed || ctx.Scan.InBlockComment) {
      // In its turn: the file was left for now, or it starts inside a block
      // comment that the file before left open.
      report(list_in_turn(entry.source));
    } else {
      FileOutcome& outcome = task.outcome;
      if (!task.bytes.empty()) {
        ctx.Scan.InBlockComment = task.ends_in_comment;
        // Every listing tries the result afresh, as one written in its turn.
        iovec all{task.bytes.data(), task.bytes.size()};
        if (int err = WriteFully(result.fd, &all, 1))
          outcome.result_error = PathError(result.path, err);
      }
      report(outcome);
    }
    if (ahead) {
      std::lock_guard lock(mu);
      // A slot still held by a worker whose task was taken over is freed by
      // that worker.
      const size_t held = in_flight;
      if (task.index == i && !task.abandoned) release(task);
      written = i + 1;
      // Budget freed, or the task now in its turn may pass the budget.
      if (budget_waiters > 0 &&
          (in_flight < held ||
           (next > written && !tasks[written % window].done)))
        budget_cv.notify_all();
      // Workers wait only when the window is full: wake them once a batch
      // of tasks is free, or once none is left to wait for.
      const size_t free = written + window - next;
      if (free == batch || (free < batch && next + free >= entries.size()))
        work_cv.notify_all();
    }
  }

  {
    std::lock_guard lock(mu);
    stop = true;
  }
  work_cv.notify_all();
  for (std::thread& t : threads) t.join();
}

}  // namespace nestmark::cli
