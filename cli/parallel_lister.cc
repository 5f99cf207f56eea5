// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/parallel_lister.h"

#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <sched.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

#include "engine/program_end.h"

namespace nestmark::cli {

namespace {

// Every task slot keeps one buffer of its own, which its listings are made
// in and written from. The buffers that listings hold besides (the full
// blocks of a growing listing, and buffers grown past kBlock for long lines)
// take at most kBudget bytes together. The listing in its turn, which the
// writer is writing as it comes, may pass the budget by kShare of its own,
// so the writer never waits for memory.
constexpr size_t kBudget = 24 << 20;
constexpr size_t kShare = 4 << 20;
// The size of a block handed on from a growing listing.
#if defined(NESTMARK_SMALL_BLOCKS)
constexpr size_t kBlock = 4 << 10;
#else
constexpr size_t kBlock = 256 << 10;
#endif

// How long the writer waits for a listing a worker has not begun to hand
// over before it lists the file itself: at most kPatience, less after waits
// that came to nothing (on a busy machine a worker may not run for a long
// time), more again after waits that paid off.
constexpr auto kPatience = std::chrono::microseconds(2000);
// Workers with no task to take look again after kLookAgain; after
// kIdleLooks in vain (the writer is held up: a reader that stopped reading,
// a slow disk) they sleep until the writer frees a slot, or kIdleSleep at
// most. Those asleep for memory are woken once kWakeBytes are given back.
constexpr auto kLookAgain = std::chrono::microseconds(100);
constexpr int kIdleLooks = 50;
constexpr auto kIdleSleep = std::chrono::milliseconds(100);
constexpr size_t kWakeBytes = 1 << 20;

constexpr size_t kNone = SIZE_MAX;

enum State : int {
  kFree,       // no task
  kListing,    // a worker is on it
  kDone,       // listed (or left for its turn): the writer's now
  kAbandoned,  // the writer listed it itself: the worker frees the slot
};

struct Block {
  std::string bytes;  // its size is the buffer's capacity
  size_t used = 0;
};

// One task in the window. Its worker and the writer share it through `m`;
// once it is kDone it is the writer's alone until it is free again.
struct Task {
  std::mutex m;
  std::atomic<int> state{kFree};
  size_t index = kNone;
  size_t abandon = kNone;     // given up before its worker began on it
  std::vector<Block> blocks;  // handed on, not yet written
  std::string buffer;         // the slot's own: the listing's last bytes
  size_t used = 0;
  bool listed = false;  // listed ahead (false: list it in its turn)
  bool ends_in_comment = false;
  FileOutcome outcome;
  // Budget held: the blocks handed on and the growth of its buffers, past
  // the one block that every listing may use.
  std::atomic<size_t> held{0};
  std::atomic<bool> asleep{false};  // its worker waits for memory
  std::atomic<bool> begun{false};   // the writer has written some of it
};

}  // namespace

int AvailableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

int JobCount(const Options& options) {
  if (options.flush == FlushMode::kEveryLine) return 1;
  return options.jobs > 0 ? options.jobs : AvailableProcessors();
}

void ListInParallel(Context& ctx, const std::vector<SourceEntry>& entries,
                    const ListingResult& given, int jobs,
                    const std::function<void(const FileOutcome&)>& report) {
  // The result stays open for the whole run: which file it is is learned
  // once.
  const ResultIdentity identity = ResultIdentity::Of(given.fd);
  ListingResult result = given;
  result.identity = &identity;

  const size_t n = entries.size();
  const size_t window = 2 * static_cast<size_t>(std::max(jobs, 1)) + 2;
  // Task i lives in slot i % window until it is written; workers claim
  // tasks within the window alone, with a free slot.
  std::unique_ptr<Task[]> tasks(new Task[window]);
  // Workers and the writer take tasks in order by moving `next` on; the
  // writer has written the tasks before `written`.
  std::atomic<size_t> next{0}, written{0};
  std::atomic<size_t> held{0};  // budget held by all tasks
  std::atomic<bool> stop{false};
  // While the writer needs a descriptor that workers may hold, they start
  // nothing new and give back what is waiting for memory.
  std::atomic<bool> hold{false};
  std::atomic<size_t> opening{0};  // workers inside ListAhead

  // Sleeping: workers waiting for memory on memory_cv until `wake` moves
  // on, the writer on writer_cv for the task `awaited`, all under sleep_mu;
  // nobody is woken who does not sleep. Workers with no task to take look
  // again after a while: waking them would cost the writer more than
  // writing (an idle processor is woken by an interrupt from the waker's).
  // Only those that looked in vain for long sleep on idle_cv, and are woken
  // as slots come free.
  std::mutex sleep_mu;
  std::condition_variable memory_cv, writer_cv, idle_cv;
  std::atomic<size_t> idle_sleepers{0};
  auto wake_idle = [&](bool all) {
    if (idle_sleepers.load() == 0) return;
    { std::lock_guard lock(sleep_mu); }
    if (all) {
      idle_cv.notify_all();
    } else {
      idle_cv.notify_one();
    }
  };
  std::atomic<uint64_t> wake{0};
  std::atomic<size_t> memory_sleepers{0};
  std::atomic<size_t> awaited{kNone};

  // Blocks written go back to the pool, never to malloc.
  std::mutex pool_mu;
  std::vector<std::string> pool;

  auto wake_for_memory = [&] {
    {
      std::lock_guard lock(sleep_mu);
      wake.fetch_add(1);
    }
    memory_cv.notify_all();
  };
  auto wake_writer = [&](size_t index) {
    if (awaited.load() != index) return;
    { std::lock_guard lock(sleep_mu); }
    writer_cv.notify_one();
  };
  // Sleeps until woken, unless `ready` holds by then.
  auto sleep_for_memory = [&](const auto& ready) {
    memory_sleepers.fetch_add(1);
    const uint64_t seen = wake.load();
    if (!ready()) {
      std::unique_lock lock(sleep_mu);
      memory_cv.wait(lock, [&] { return wake.load() != seen || stop.load(); });
    }
    memory_sleepers.fetch_sub(1);
  };

  auto recycle = [&](std::string&& bytes) {
    if (bytes.size() != kBlock) return;  // grown for a long line: freed
    std::lock_guard lock(pool_mu);
    pool.push_back(std::move(bytes));
  };
  auto fresh_block = [&] {
    {
      std::lock_guard lock(pool_mu);
      if (!pool.empty()) {
        std::string b = std::move(pool.back());
        pool.pop_back();
        return b;
      }
    }
    return std::string(kBlock, '\0');
  };
  auto give_back = [&](Task& t, size_t bytes) {
    // The first block handed on was the slot's own buffer, which the budget
    // does not count.
    bytes = std::min(bytes, t.held.load());
    t.held.fetch_sub(bytes);
    held.fetch_sub(bytes);
  };
  // Frees a slot for the task one window ahead; its own buffer keeps its
  // capacity (unless grown), so the steady state allocates nothing.
  auto release = [&](Task& t) {
    for (Block& b : t.blocks) recycle(std::move(b.bytes));
    t.blocks.clear();
    if (t.buffer.size() > kBlock) t.buffer = std::string();
    give_back(t, t.held.load());
    t.outcome = FileOutcome{};
    t.used = 0;
    t.listed = false;
    t.begun.store(false);
    t.index = kNone;
    t.state.store(kFree);
  };

  // Takes `bytes` of the budget for task `i`, waiting while it is full.
  // False when the task is to be listed in its turn instead: the writer took
  // it over, it needs the descriptors, or it asks for more than it could
  // ever get.
  auto reserve = [&](Task& t, size_t i, size_t bytes) {
    auto take = [&] {
      held.fetch_add(bytes);
      t.held.fetch_add(bytes);
      return true;
    };
    for (;;) {
      if (t.state.load() == kAbandoned || hold.load()) return false;
      if (held.fetch_add(bytes) + bytes <= kBudget) {
        t.held.fetch_add(bytes);
        return true;
      }
      held.fetch_sub(bytes);
      bool handed_on;  // blocks are waiting that the writer will free
      {
        std::lock_guard lock(t.m);
        handed_on = !t.blocks.empty();
      }
      const bool in_turn = written.load() == i;
      // A listing partly written must go on: it grows for a long line.
      if (!handed_on && t.begun.load()) return take();
      if (in_turn && t.held.load() + bytes <= kShare) return take();
      if (!handed_on && (in_turn || bytes > kShare)) return false;
      // Asleep until memory is free, or, in its turn, until the writer has
      // written what it handed on.
      t.asleep.store(true);
      sleep_for_memory([&] {
        if (t.state.load() == kAbandoned || hold.load() ||
            held.load() + bytes <= kBudget)
          return true;
        if (written.load() != i) return false;
        if (!in_turn) return true;
        std::lock_guard lock(t.m);
        return t.blocks.empty() || t.held.load() + bytes <= kShare;
      });
      t.asleep.store(false);
    }
  };

  // Hands the full blocks of a growing listing to the writer.
  struct Sink final : ListingWriter::BlockSink {
    std::function<void(std::string&, size_t)> take;
    void Take(std::string& buffer, size_t size) override { take(buffer, size); }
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
    int looks = 0;  // in vain, one after another
    for (;;) {
      size_t i = next.load();
      if (stop.load() || i >= n) return;
      auto claimable = [&] {
        const size_t at = next.load();
        return stop.load() || at >= n ||
               (!hold.load() && at < written.load() + window &&
                tasks[at % window].state.load() == kFree);
      };
      if (!claimable()) {
        if (++looks < kIdleLooks) {
          std::this_thread::sleep_for(kLookAgain);
        } else {
          idle_sleepers.fetch_add(1);
          {
            std::unique_lock lock(sleep_mu);
            idle_cv.wait_for(lock, kIdleSleep, claimable);
          }
          idle_sleepers.fetch_sub(1);
        }
        continue;
      }
      looks = 0;
      if (!next.compare_exchange_weak(i, i + 1)) continue;
      Task& t = tasks[i % window];
      {
        std::lock_guard lock(t.m);
        if (t.abandon == i) continue;  // the writer has listed it
        t.index = i;
        t.state.store(kListing);
      }
      const SourceEntry& entry = entries[i];
      bool listed = false;
      bool ends_in_comment = false;
      size_t used = 0;
      FileOutcome outcome;
      if (local && entry.error.empty() && entry.source.fd < 0) {
        opening.fetch_add(1);
        local->Scan = ScanState{};
        bool asked = false;
        // First asked with the file's size, which needs nothing; then before
        // the buffer grows.
        std::function<bool(size_t)> admit = [&](size_t size) {
          if (asked)
            return size <= t.buffer.size() ||
                   reserve(t, i, size - t.buffer.size());
          asked = true;
          return !hold.load();
        };
        Sink sink;
        sink.take = [&](std::string& buffer, size_t size) {
          if (!reserve(t, i, kBlock)) throw ListingWriter::GrowthRefused{};
          Block block{std::move(buffer), size};
          buffer = fresh_block();
          {
            std::lock_guard lock(t.m);
            t.blocks.push_back(std::move(block));
          }
          wake_writer(i);
        };
        try {
          listed = ListAhead(*local, entry.source.path, identity, admit, &sink,
                             t.buffer, used, outcome);
        } catch (const std::bad_alloc&) {
          listed = false;
          outcome = FileOutcome{};
        }
        ends_in_comment = local->Scan.InBlockComment;
        if (local->ReadBuffer.size() > 2 * kBlock) local->ReadBuffer = {};
        if (opening.fetch_sub(1) == 1 && hold.load()) {
          { std::lock_guard lock(sleep_mu); }
          writer_cv.notify_one();
        }
      }
      {
        std::unique_lock lock(t.m);
        if (t.state.load() == kAbandoned) {
          lock.unlock();
          release(t);
          continue;
        }
        t.listed = listed;
        t.used = used;
        t.ends_in_comment = ends_in_comment;
        t.outcome = std::move(outcome);
        t.state.store(kDone);
      }
      wake_writer(i);
    }
  };

  // Opens a source in its turn; a descriptor that workers hold is waited
  // for, so a low descriptor limit fails only where one thread would.
  auto open_in_turn = [&](const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
    hold.store(true);
    wake_for_memory();  // those waiting for memory give their tasks up
    {
      std::unique_lock lock(sleep_mu);
      writer_cv.wait(lock, [&] { return opening.load() == 0; });
    }
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int err = errno;
    hold.store(false);
    wake_idle(true);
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
  if (jobs > 1) {
    // Workers never take SIGINT or SIGTERM: the writer does, between writes.
    EndingSignalsBlocked blocked;
    // Buffers grown for long lines come and go on many threads: keep them
    // out of the per-thread heaps, where freed memory would stay with the
    // process.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // No more workers than files, and fewer when no more can be made.
    const size_t wanted = std::min(static_cast<size_t>(jobs), n);
    for (size_t t = 0; t < wanted; ++t) {
      try {
        threads.emplace_back(worker);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  const bool ahead = !threads.empty();

  // Writes blocks of the listing of one task, each listing trying the result
  // afresh as one written in its turn; after a failure the rest of that
  // listing is dropped.
  std::vector<iovec> vectors;
  auto write_blocks = [&](std::vector<Block>& blocks, FileOutcome& outcome) {
    vectors.clear();
    for (Block& b : blocks)
      if (b.used > 0) vectors.push_back({b.bytes.data(), b.used});
    for (size_t at = 0; at < vectors.size() && outcome.result_error.empty();) {
      const int count =
          static_cast<int>(std::min<size_t>(vectors.size() - at, IOV_MAX));
      if (int err = WriteFully(result.fd, vectors.data() + at, count))
        outcome.result_error = PathError(result.path, err);
      at += static_cast<size_t>(count);
    }
  };

  // The writer never waits long for a worker: a task no worker has taken it
  // takes itself, and one a worker has not begun to hand over after the
  // patience it lists itself too, so that workers never make a run slower
  // than one thread. A listing it has begun to write it waits for.
  auto patience = kPatience;
  size_t freed_since_wake = 0;  // budget given back since
  std::vector<Block> taken;
  for (size_t i = 0; i < n; ++i) {
    Task& t = tasks[i % window];
    const SourceEntry& entry = entries[i];
    bool own = !ahead;  // listed here, in its turn
    bool from_slot = false;
    FileOutcome streamed;  // the result side of a listing written as it came
    bool begun = false;    // some of it is written already
    if (ahead) {
      size_t expected = i;
      if (next.load() == i && next.compare_exchange_strong(expected, i + 1)) {
        own = true;
      } else {
        if (t.asleep.load() && memory_sleepers.load() > 0) wake_for_memory();
        awaited.store(i);
        auto deadline = std::chrono::steady_clock::now() + patience;
        bool waited = false;
        for (;;) {
          std::unique_lock lock(t.m);
          const bool mine = t.index == i;
          if (mine && t.state.load() == kDone) {
            from_slot = true;
            break;
          }
          // A listing made for a start outside a comment is no use when
          // the file before left one open.
          if (!begun && ctx.Scan.InBlockComment) {
            if (mine) {
              t.state.store(kAbandoned);
            } else {
              t.abandon = i;
            }
            own = true;
            break;
          }
          if (mine && !t.blocks.empty()) {
            taken.swap(t.blocks);
            t.begun.store(true);
            lock.unlock();
            begun = true;
            write_blocks(taken, streamed);
            size_t bytes = 0;
            for (Block& b : taken) {
              bytes += b.bytes.size();
              recycle(std::move(b.bytes));
            }
            taken.clear();
            give_back(t, bytes);
            freed_since_wake += bytes;
            if (memory_sleepers.load() > 0 &&
                (t.asleep.load() || freed_since_wake >= kWakeBytes)) {
              freed_since_wake = 0;
              wake_for_memory();
            }
            continue;
          }
          lock.unlock();
          auto ready = [&] {
            std::lock_guard l(t.m);
            return t.index == i &&
                   (t.state.load() == kDone || !t.blocks.empty());
          };
          std::unique_lock sleep(sleep_mu);
          if (begun) {
            if (!ready()) writer_cv.wait_for(sleep, kPatience, ready);
          } else if (!writer_cv.wait_until(sleep, deadline, ready)) {
            sleep.unlock();
            std::lock_guard l(t.m);
            if (t.index == i && (t.state.load() == kDone || !t.blocks.empty()))
              continue;  // came just now
            patience /= 2;
            if (t.index == i) {
              t.state.store(kAbandoned);
            } else {
              t.abandon = i;
            }
            own = true;
            break;
          }
          waited = true;
        }
        awaited.store(kNone);
        if (from_slot)
          patience = waited
                         ? std::min(kPatience,
                                    2 * patience + std::chrono::microseconds(1))
                         : std::min(kPatience,
                                    patience + std::chrono::microseconds(10));
      }
    }
    if (from_slot && begun && !t.listed) {
      // Only memory running out ends a listing that is being written; one
      // thread would have run out of it too.
      throw std::bad_alloc();
    }
    if (!entry.error.empty()) {
      FileOutcome outcome;
      outcome.source_error = entry.error;
      report(outcome);
    } else if (own || !from_slot || !t.listed || ctx.Scan.InBlockComment) {
      // In its turn: the file was left for now, or it starts inside a block
      // comment that the file before left open.
      if (from_slot) release(t);
      from_slot = false;
      report(list_in_turn(entry.source));
    } else {
      FileOutcome& outcome = t.outcome;
      ctx.Scan.InBlockComment = t.ends_in_comment;
      outcome.result_error = streamed.result_error;
      t.blocks.push_back(Block{std::move(t.buffer), t.used});
      write_blocks(t.blocks, outcome);
      t.buffer = std::move(t.blocks.back().bytes);
      t.blocks.pop_back();
      report(outcome);
    }
    if (from_slot) {
      freed_since_wake += t.held.load();
      release(t);
    }
    written.store(i + 1);
    wake_idle(false);  // a slot is free
    // Workers waiting for memory are woken once enough is free, or when
    // their task is in its turn.
    if (ahead && memory_sleepers.load() > 0 &&
        (freed_since_wake >= kWakeBytes ||
         (i + 1 < n && tasks[(i + 1) % window].asleep.load()))) {
      freed_since_wake = 0;
      wake_for_memory();
    }
  }

  stop.store(true);
  wake_for_memory();
  wake_idle(true);
  for (std::thread& th : threads) th.join();
}

}  // namespace nestmark::cli
