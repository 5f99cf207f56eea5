// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "run/parallel_lister.h"

#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <linux/futex.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "run/ending_signals.h"

namespace nestmark {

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
// Workers asleep for memory are woken once kWakeBytes are given back.
constexpr size_t kWakeBytes = 1 << 20;

constexpr size_t kNone = SIZE_MAX;

enum State : int {
  kFree,       // no task
  kListing,    // a worker is on it
  kDone,       // listed (or left for its turn): the writer's now
  kAbandoned,  // the writer listed it itself: the worker frees the slot
};

// Ends a run part-way, once what ends it is reported.
struct RunEnded {};

// The writer's reserve: memory put by for it, given back when it runs out
// (the workers may hold the rest), so that it can end the file in hand, the
// messages and the views included; the workers are stopped before the
// next. Other threads run out as they would.
constexpr size_t kReserve = 4 << 20;
std::atomic<std::thread::id> reserve_owner;
void* reserve = nullptr;  // the owner's alone
std::atomic<bool> reserve_spent{false};

void OnNoMemory() {
  if (std::this_thread::get_id() == reserve_owner.load() && reserve) {
    free(reserve);
    reserve = nullptr;
    reserve_spent.store(true);
    return;  // operator new tries again
  }
  throw std::bad_alloc();
}

// Workers with no task to take, each asleep on a futex word of its own
// until it is handed work: asleep, a worker costs nothing, and waking one
// costs its waker a system call, not a lock that the others contend for.
// The last to fall asleep is woken first, its caches the warmest.
class IdleWorkers {
 public:
  explicit IdleWorkers(size_t workers)
      : words_(new std::atomic<uint32_t>[workers]) {
    stack_.reserve(workers);
  }
  // Sleeps worker `w` until woken, unless `ready` holds once it is counted
  // as asleep (a waker that sees no sleeper has made it hold already).
  template <class Ready>
  void Sleep(size_t w, const Ready& ready) {
    std::atomic<uint32_t>& word = words_[w];
    word.store(0);
    {
      std::lock_guard lock(m_);
      stack_.push_back(w);
      asleep_.fetch_add(1);
    }
    if (ready()) {
      std::lock_guard lock(m_);
      if (auto at = std::find(stack_.begin(), stack_.end(), w);
          at != stack_.end()) {
        stack_.erase(at);
        asleep_.fetch_sub(1);
        return;
      }
    }
    // Else woken, now or soon.
    while (word.load() == 0)
      syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
  }
  // Wakes one sleeper; false when none sleeps.
  bool WakeOne() {
    if (asleep_.load() == 0) return false;
    size_t w;
    {
      std::lock_guard lock(m_);
      if (stack_.empty()) return false;
      w = stack_.back();
      stack_.pop_back();
      asleep_.fetch_sub(1);
    }
    Wake(w);
    return true;
  }
  // Wakes every sleeper, under one hold of the lock: a worker woken that
  // falls asleep again at once is not woken twice.
  void WakeAll() {
    std::lock_guard lock(m_);
    for (size_t w : stack_) Wake(w);
    stack_.clear();
    asleep_.store(0);
  }
  size_t asleep() const { return asleep_.load(); }

 private:
  void Wake(size_t w) {
    words_[w].store(1);
    syscall(SYS_futex, &words_[w], FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
  std::mutex m_;
  std::vector<size_t> stack_;  // asleep, the last to sleep on top
  std::atomic<size_t> asleep_{0};
  std::unique_ptr<std::atomic<uint32_t>[]> words_;
};

// A thread on a stack of its own, unmapped once the thread is joined: the C
// library keeps the stacks of ended threads for new ones, and short of
// address space they are what the one thread left needs.
class Worker {
 public:
  // Throws std::system_error when no thread can be made.
  explicit Worker(std::function<void()> body) : body_(std::move(body)) {
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_default_np(&attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (size == 0) size = 8 << 20;
    size_ = (size + page - 1) / page * page + page;
    void* at = mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (at == MAP_FAILED) Fail(errno);
    stack_ = static_cast<char*>(at);
    mprotect(stack_, page, PROT_NONE);  // the guard below the stack
    int err = pthread_attr_init(&attr);
    if (err == 0) {
      err = pthread_attr_setstack(&attr, stack_ + page, size_ - page);
      if (err == 0) err = pthread_create(&thread_, &attr, &Run, this);
      pthread_attr_destroy(&attr);
    }
    if (err != 0) {
      munmap(stack_, size_);
      Fail(err);
    }
  }
  ~Worker() {
    pthread_join(thread_, nullptr);
    munmap(stack_, size_);
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

 private:
  [[noreturn]] static void Fail(int err) {
    throw std::system_error(err, std::generic_category(), "thread");
  }
  static void* Run(void* self) {
    static_cast<Worker*>(self)->body_();
    return nullptr;
  }
  std::function<void()> body_;
  pthread_t thread_{};
  char* stack_ = nullptr;
  size_t size_ = 0;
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

// The one ordered run: workers list ahead into the task window, the writer
// (the calling thread) writes every listing in order. Everything that many
// threads touch is a member here, behind this one owner.
class OrderedRun {
 public:
  OrderedRun(Context& ctx, const SourceEntries& entries,
             const ListingResult& given, int jobs, const PassMaker& new_pass,
             const std::function<void(FileOutcome&)>& report)
      : ctx_(ctx),
        entries_(entries),
        listing_(given.wanted()),
        identity_(given.identity ? *given.identity
                                 : ResultIdentity::Of(given.fd)),
        result_(given),
        append_(given.fd >= 0 && (fcntl(given.fd, F_GETFL) & O_APPEND)),
        jobs_(jobs),
        new_pass_(new_pass),
        report_(report),
        n_(entries.size()),
        window_(2 * static_cast<size_t>(std::max(jobs, 1)) + 2),
        batch_(std::max<size_t>(1, window_ / 4)),
        tasks_(new Task[window_]),
        idle_(static_cast<size_t>(std::max(jobs, 1))) {
    // The result stays open for the whole run: which file it is is learned
    // once.
    result_.identity = &identity_;
    entry_.source.path.reserve(PATH_MAX);
    for (size_t i = 0; i < n_; ++i)
      if (entries_.IsStandardInput(i)) last_stdin_ = i;
  }

  void Run();

 private:
  // Sleeping: workers waiting for memory on memory_cv_ until wake_ moves
  // on, the writer on writer_cv_ for the task awaited_, all under
  // sleep_mu_; nobody is woken who does not sleep. Workers with no task to
  // take sleep in idle_ until the writer hands them work.
  //
  // A worker woken lists tasks until none is free: one woken for every slot
  // freed would cost the writer a wake for every file, when one worker
  // alone keeps up with a writer held up by its writes. So a sleeper is
  // woken once batch_ slots are free, or at once when the writer had to
  // wait for its task (too few workers are awake), or when no one is
  // awake to take what is left of the run.
  void WakeForWork(bool starved);
  void WakeForMemory();
  void WakeWriter(size_t index);
  // Sleeps until woken, unless `ready` holds by then.
  template <class Ready>
  void SleepForMemory(const Ready& ready);

  // Blocks written go back to the pool, never to malloc.
  void Recycle(std::string&& bytes);
  std::string FreshBlock();
  void GiveBack(Task& t, size_t bytes);
  // Frees a slot for the task one window ahead; its own buffer keeps its
  // capacity (unless grown), so the steady state allocates nothing.
  void Release(Task& t);
  // Takes `bytes` of the budget for task `i`, waiting while it is full.
  // False when the task is to be listed in its turn instead: the writer
  // took it over, it needs the descriptors, or it asks for more than it
  // could ever get.
  bool Reserve(Task& t, size_t i, size_t bytes);

  // A worker's loop, and its listing of task i ahead of its turn.
  void Work(size_t w);
  bool Claimable() const;
  // Lists task i ahead of its turn; true when memory ran out meanwhile.
  bool ListAheadOf(Task& t, size_t i, Context& local, IndexedPass& pass,
                   const SourceEntry& entry);

  // Waits until no worker holds a descriptor (none is inside ListAhead),
  // starting nothing new meanwhile, so that a low descriptor limit fails
  // only where one thread would; EndHold lets them go on.
  void WaitForDescriptors();
  // Where the next listing begins in a regular result; -1: not known.
  off_t ResultEnd() const;
  // Cuts the result back to `to` (-1: leaves it).
  void TakeBack(off_t to);
  // Hands an outcome to the report, which may wait for descriptors.
  void Report(FileOutcome& outcome);
  // A file that even its own turn has no memory for: named, and the run
  // ends there, the listings before it whole.
  [[noreturn]] void EndOutOfMemory(const SourceEntry& entry);
  // Ends the workers' threads; the writer goes on alone.
  void StopWorkers();
  void EndHold();
  // Opens a source in its turn, waiting for descriptors that workers hold.
  int OpenInTurn(const std::string& path);
  FileOutcome ListInTurn(size_t i, const ListingSource& source);

  void StartWorkers();
  // Writes blocks of the listing of one task, each listing trying the
  // result afresh as one written in its turn; after a failure the rest of
  // that listing is dropped.
  void WriteBlocks(std::vector<Block>& blocks, FileOutcome& outcome);
  // How the writer came by task i.
  struct Turn {
    bool own = false;        // it lists the file itself, in its turn
    bool from_slot = false;  // a worker finished with it
    bool begun = false;      // some of its listing is written already
    bool waited = false;     // the writer slept for it
    FileOutcome streamed;    // the result side of what was written as it came
  };
  // Lists task i alone in its turn after memory ran out with workers: their
  // stacks and buffers may be what is missing. The result is taken back to
  // where the task's listing began first.
  FileOutcome RetryAlone(size_t i, const SourceEntry& entry,
                         bool in_comment_before);
  // Waits for task i's worker, writing what it hands on meanwhile.
  Turn AwaitTask(size_t i, Task& t);
  void WriteTask(size_t i);

  Context& ctx_;
  const SourceEntries& entries_;
  SourceEntry entry_;  // the writer's, kept from task to task
  const bool listing_;
  const ResultIdentity identity_;
  ListingResult result_;
  const bool append_;     // the result is appended to
  off_t turn_start_ = -1;  // where the listing in its turn began
  const int jobs_;
  const PassMaker& new_pass_;
  const std::function<void(FileOutcome&)>& report_;
  const size_t n_;
  const size_t window_;
  const size_t batch_;  // free slots that wake a sleeper
  size_t last_stdin_ = 0;  // the last entry that is standard input
  // Task i lives in slot i % window_ until it is written; workers claim
  // tasks within the window alone, with a free slot.
  std::unique_ptr<Task[]> tasks_;
  IdleWorkers idle_;
  // Workers and the writer take tasks in order by moving next_ on; the
  // writer has written the tasks before written_.
  std::atomic<size_t> next_{0}, written_{0};
  std::atomic<size_t> held_{0};  // budget held by all tasks
  std::atomic<bool> stop_{false};
  // While the writer needs a descriptor that workers may hold, they start
  // nothing new and give back what is waiting for memory.
  std::atomic<bool> hold_{false};
  std::atomic<size_t> opening_{0};  // workers inside ListAhead

  std::mutex sleep_mu_;
  std::condition_variable memory_cv_, writer_cv_;
  std::atomic<uint64_t> wake_{0};
  std::atomic<size_t> memory_sleepers_{0};
  std::atomic<size_t> awaited_{kNone};

  std::mutex pool_mu_;
  std::vector<std::string> pool_;

  std::vector<std::unique_ptr<Worker>> threads_;
  bool ahead_ = false;  // workers list ahead
  // The writer's own pass, for the files listed in their turn.
  std::unique_ptr<IndexedPass> own_pass_;
  const std::function<void()> wait_for_descriptors_ = [this] {
    WaitForDescriptors();
  };
  // The writer's state from task to task.
  std::chrono::microseconds patience_ = kPatience;
  size_t freed_since_wake_ = 0;  // budget given back since
  std::vector<Block> taken_;
  std::vector<iovec> vectors_;
};

void OrderedRun::WakeForWork(bool starved) {
  if (idle_.asleep() == 0) return;
  const size_t at = next_.load();
  const size_t end = std::min(written_.load() + window_, n_);
  if (at >= end) return;
  const bool none_awake = idle_.asleep() == threads_.size();
  if (starved || end - at >= std::min(batch_, n_ - at) || none_awake)
    idle_.WakeOne();
}

void OrderedRun::WakeForMemory() {
  {
    std::lock_guard lock(sleep_mu_);
    wake_.fetch_add(1);
  }
  memory_cv_.notify_all();
}

void OrderedRun::WakeWriter(size_t index) {
  if (awaited_.load() != index) return;
  { std::lock_guard lock(sleep_mu_); }
  writer_cv_.notify_one();
}

template <class Ready>
void OrderedRun::SleepForMemory(const Ready& ready) {
  memory_sleepers_.fetch_add(1);
  const uint64_t seen = wake_.load();
  if (!ready()) {
    std::unique_lock lock(sleep_mu_);
    memory_cv_.wait(lock, [&] { return wake_.load() != seen || stop_.load(); });
  }
  memory_sleepers_.fetch_sub(1);
}

void OrderedRun::Recycle(std::string&& bytes) {
  if (bytes.size() != kBlock) return;  // grown for a long line: freed
  std::lock_guard lock(pool_mu_);
  pool_.push_back(std::move(bytes));
}

std::string OrderedRun::FreshBlock() {
  {
    std::lock_guard lock(pool_mu_);
    if (!pool_.empty()) {
      std::string b = std::move(pool_.back());
      pool_.pop_back();
      return b;
    }
  }
  return std::string(kBlock, '\0');
}

void OrderedRun::GiveBack(Task& t, size_t bytes) {
  // The first block handed on was the slot's own buffer, which the budget
  // does not count.
  bytes = std::min(bytes, t.held.load());
  t.held.fetch_sub(bytes);
  held_.fetch_sub(bytes);
}

void OrderedRun::Release(Task& t) {
  for (Block& b : t.blocks) Recycle(std::move(b.bytes));
  t.blocks.clear();
  if (t.buffer.size() > kBlock) t.buffer = std::string();
  GiveBack(t, t.held.load());
  t.outcome = FileOutcome{};
  t.used = 0;
  t.listed = false;
  t.begun.store(false);
  t.index = kNone;
  t.state.store(kFree);
}

bool OrderedRun::Reserve(Task& t, size_t i, size_t bytes) {
  auto take = [&] {
    held_.fetch_add(bytes);
    t.held.fetch_add(bytes);
    return true;
  };
  for (;;) {
    // Once the workers are stopping nothing waits: the writer joins them.
    if (t.state.load() == kAbandoned || hold_.load() || stop_.load())
      return false;
    if (held_.fetch_add(bytes) + bytes <= kBudget) {
      t.held.fetch_add(bytes);
      return true;
    }
    held_.fetch_sub(bytes);
    bool handed_on;  // blocks are waiting that the writer will free
    {
      std::lock_guard lock(t.m);
      handed_on = !t.blocks.empty();
    }
    const bool in_turn = written_.load() == i;
    // A listing partly written must go on: it grows for a long line.
    if (!handed_on && t.begun.load()) return take();
    if (in_turn && t.held.load() + bytes <= kShare) return take();
    if (!handed_on && (in_turn || bytes > kShare)) return false;
    // Asleep until memory is free, or, in its turn, until the writer has
    // written what it handed on.
    t.asleep.store(true);
    SleepForMemory([&] {
      if (t.state.load() == kAbandoned || hold_.load() ||
          held_.load() + bytes <= kBudget)
        return true;
      if (written_.load() != i) return false;
      if (!in_turn) return true;
      std::lock_guard lock(t.m);
      return t.blocks.empty() || t.held.load() + bytes <= kShare;
    });
    t.asleep.store(false);
  }
}

bool OrderedRun::Claimable() const {
  const size_t at = next_.load();
  return stop_.load() || at >= n_ ||
         (!hold_.load() && at < written_.load() + window_ &&
          tasks_[at % window_].state.load() == kFree);
}

void OrderedRun::Work(size_t w) {
  std::unique_ptr<Context> local;
  std::unique_ptr<IndexedPass> pass;
  // Its entry, with room for any path: taking one allocates nothing.
  SourceEntry entry;
  try {
    local = std::make_unique<Context>(ctx_.Options());
    pass = new_pass_();
    entry.source.path.reserve(PATH_MAX);
  } catch (const std::bad_alloc&) {
    local.reset();  // this worker only hands its tasks on
  }
  for (;;) {
    size_t i = next_.load();
    if (stop_.load() || i >= n_) return;
    if (!Claimable()) {
      idle_.Sleep(w, [this] { return Claimable(); });
      continue;
    }
    if (!next_.compare_exchange_weak(i, i + 1)) continue;
    Task& t = tasks_[i % window_];
    {
      std::lock_guard lock(t.m);
      if (t.abandon == i) continue;  // the writer has listed it
      t.index = i;
      t.state.store(kListing);
    }
    {
      std::lock_guard lock(t.m);
      t.listed = false;
    }
    if (local) {
      try {
        entries_.Get(i, entry);
      } catch (const std::bad_alloc&) {  // a path longer than any
        local.reset();
        pass.reset();
      }
    }
    // A worker that runs out of memory only hands its tasks on from then:
    // fewer workers, and the files listed in their turn.
    if (local && entry.error.empty() && entry.source.fd < 0 &&
        ListAheadOf(t, i, *local, *pass, entry)) {
      local.reset();
      pass.reset();
    }
    {
      // Left for its turn unless listed ahead.
      std::unique_lock lock(t.m);
      if (t.state.load() == kAbandoned) {
        lock.unlock();
        Release(t);
        continue;
      }
      t.state.store(kDone);
    }
    WakeWriter(i);
  }
}

// Hands the full blocks of a growing listing to the writer.
struct HandOn final : ListingWriter::BlockSink {
  std::function<void(std::string&, size_t)> take;
  void Take(std::string& buffer, size_t size) override { take(buffer, size); }
};

bool OrderedRun::ListAheadOf(Task& t, size_t i, Context& local,
                             IndexedPass& pass, const SourceEntry& entry) {
  bool listed = false;
  bool out_of_memory = false;
  size_t used = 0;
  FileOutcome outcome;
  opening_.fetch_add(1);
  local.SetInBlockComment(false);
  pass.Prepare(i, nullptr);
  const std::function<bool()> given_up = [&t] {
    return t.state.load() == kAbandoned;
  };
  pass.given_up = &given_up;
  struct Unwatched {
    IndexedPass& pass;
    ~Unwatched() { pass.given_up = nullptr; }
  } unwatched{pass};
  bool asked = false;
  try {
    // First asked with the file's size, which needs nothing; then before
    // the buffer grows.
    std::function<bool(size_t)> admit = [&](size_t size) {
      if (asked)
        return size <= t.buffer.size() || Reserve(t, i, size - t.buffer.size());
      asked = true;
      return !hold_.load();
    };
    HandOn sink;
    sink.take = [&](std::string& buffer, size_t size) {
      if (!Reserve(t, i, kBlock)) throw ListingWriter::GrowthRefused{};
      Block block{std::move(buffer), size};
      buffer = FreshBlock();
      {
        std::lock_guard lock(t.m);
        t.blocks.push_back(std::move(block));
      }
      WakeWriter(i);
    };
    AheadMemory memory{admit, &sink, listing_ ? &t.buffer : nullptr};
    listed = ListAhead(local, {entry.source.path, entry.regular}, identity_,
                       memory, pass, outcome);
    used = memory.used;
  } catch (const std::bad_alloc&) {
    listed = false;
    outcome = FileOutcome{};
    out_of_memory = true;
  }
  const bool ends_in_comment = local.InBlockComment();
  local.TrimScratch(2 * kBlock);
  if (opening_.fetch_sub(1) == 1 && hold_.load()) {
    { std::lock_guard lock(sleep_mu_); }
    writer_cv_.notify_one();
  }
  std::lock_guard lock(t.m);
  t.listed = listed;
  t.used = used;
  t.ends_in_comment = ends_in_comment;
  t.outcome = std::move(outcome);
  return out_of_memory;
}

void OrderedRun::EndOutOfMemory(const SourceEntry& entry) {
  FileOutcome outcome;
  outcome.source = entry.source.path;
  outcome.source_error = PathError(entry.source.path, ENOMEM);
  TakeBack(turn_start_);  // the listings before it stay whole
  Report(outcome);
  throw RunEnded{};
}

off_t OrderedRun::ResultEnd() const {
  // The identity is known for regular files alone.
  if (!identity_.known || result_.fd < 0) return -1;
  // Appended to: its end, wherever others cut it (a seek costs less than a
  // stat, and moves nothing that an append reads).
  if (append_) return lseek(result_.fd, 0, SEEK_END);
  // Else where this run writes, when that is the end.
  struct stat st;
  if (fstat(result_.fd, &st) != 0) return -1;
  const off_t at = lseek(result_.fd, 0, SEEK_CUR);
  return at == st.st_size ? at : -1;
}

void OrderedRun::TakeBack(off_t to) {
  if (to < 0 || ftruncate(result_.fd, to) != 0) return;
  if (!append_) lseek(result_.fd, to, SEEK_SET);
}

void OrderedRun::Report(FileOutcome& outcome) {
  // A listing the result took only part of is taken back: every listing in
  // the result stays whole, also when space comes back for the next.
  if (!outcome.result_error.empty() || outcome.listing_stopped)
    TakeBack(turn_start_);
  outcome.wait_for_descriptors = &wait_for_descriptors_;
  report_(outcome);
  if (hold_.load()) EndHold();
}

void OrderedRun::WaitForDescriptors() {
  hold_.store(true);
  WakeForMemory();  // those waiting for memory give their tasks up
  std::unique_lock lock(sleep_mu_);
  writer_cv_.wait(lock, [&] { return opening_.load() == 0; });
}

void OrderedRun::EndHold() {
  hold_.store(false);
  idle_.WakeAll();
}

int OrderedRun::OpenInTurn(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
  WaitForDescriptors();
  fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int err = errno;
  EndHold();
  errno = err;
  return fd;
}

// Reads what is left of standard input, as a reader to its end would: the
// listing stops at a Ctrl-Z, and a later "-" then finds nothing, whatever
// the size of the reads. A terminal is left alone: its end of file was
// typed, and another is typed for the next "-".
void DrainStandardInput(int fd) {
  struct stat st;
  if (isatty(fd) || fstat(fd, &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    lseek(fd, 0, SEEK_END);
    return;
  }
  static char rest[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, rest, sizeof rest);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

FileOutcome OrderedRun::ListInTurn(size_t i, const ListingSource& source) {
  own_pass_->Prepare(i, &wait_for_descriptors_);
  // The pass may have held the workers back for a descriptor of its own.
  struct Ended {
    OrderedRun& run;
    ~Ended() {
      if (run.hold_.load()) run.EndHold();
    }
  } ended{*this};
  if (source.fd >= 0) {
    FileOutcome outcome = ProcessFile(ctx_, source, result_, own_pass_.get());
    if (last_stdin_ > i) DrainStandardInput(source.fd);
    return outcome;
  }
  int fd = OpenInTurn(source.path);
  if (fd < 0) {
    FileOutcome outcome;
    outcome.source = source.path;
    outcome.source_error = PathError(source.path, errno);
    return outcome;
  }
  FileOutcome outcome =
      ProcessFile(ctx_, {source.path, fd}, result_, own_pass_.get());
  close(fd);
  return outcome;
}

void OrderedRun::StartWorkers() {
  if (jobs_ <= 1) return;
  // Workers never take the ending signals: the writer does, between writes.
  EndingSignalsBlocked blocked;
  // Buffers grown for long lines come and go on many threads: keep them out
  // of the per-thread heaps, where freed memory would stay with the process.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // No more workers than files, and fewer when no more can be made.
  const size_t wanted = std::min(static_cast<size_t>(jobs_), n_);
  for (size_t t = 0; t < wanted; ++t) {
    try {
      threads_.push_back(std::make_unique<Worker>([this, t] {
        Work(t);
        block_detail::ReleaseThreadNodes();
      }));
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  ahead_ = !threads_.empty();
}

void OrderedRun::WriteBlocks(std::vector<Block>& blocks, FileOutcome& outcome) {
  vectors_.clear();
  for (Block& b : blocks)
    if (b.used > 0) vectors_.push_back({b.bytes.data(), b.used});
  for (size_t at = 0; at < vectors_.size() && outcome.result_error.empty();) {
    const int count =
        static_cast<int>(std::min<size_t>(vectors_.size() - at, IOV_MAX));
    if (int err = WriteFully(result_.fd, vectors_.data() + at, count))
      outcome.result_error = PathError(result_.path, err);
    at += static_cast<size_t>(count);
  }
}

// The writer never waits long for a worker: a task no worker has taken it
// takes itself, and one a worker has not begun to hand over after the
// patience it lists itself too, so that workers never make a run slower
// than one thread. A listing it has begun to write it waits for.
OrderedRun::Turn OrderedRun::AwaitTask(size_t i, Task& t) {
  Turn turn;
  size_t expected = i;
  if (next_.load() == i && next_.compare_exchange_strong(expected, i + 1)) {
    turn.own = true;
    return turn;
  }
  if (t.asleep.load() && memory_sleepers_.load() > 0) WakeForMemory();
  awaited_.store(i);
  auto deadline = std::chrono::steady_clock::now() + patience_;
  bool waited = false;
  // Gives the task up to the writer: a worker that has it drops it.
  auto abandon = [&] {
    if (t.index == i) {
      t.state.store(kAbandoned);
    } else {
      t.abandon = i;
    }
    turn.own = true;
  };
  for (;;) {
    std::unique_lock lock(t.m);
    const bool mine = t.index == i;
    if (mine && t.state.load() == kDone) {
      turn.from_slot = true;
      break;
    }
    // A listing made for a start outside a comment is no use when the file
    // before left one open.
    if (!turn.begun && ctx_.InBlockComment()) {
      abandon();
      break;
    }
    if (mine && !t.blocks.empty()) {
      taken_.swap(t.blocks);
      t.begun.store(true);
      lock.unlock();
      turn.begun = true;
      WriteBlocks(taken_, turn.streamed);
      size_t bytes = 0;
      for (Block& b : taken_) {
        bytes += b.bytes.size();
        Recycle(std::move(b.bytes));
      }
      taken_.clear();
      GiveBack(t, bytes);
      freed_since_wake_ += bytes;
      if (memory_sleepers_.load() > 0 &&
          (t.asleep.load() || freed_since_wake_ >= kWakeBytes)) {
        freed_since_wake_ = 0;
        WakeForMemory();
      }
      continue;
    }
    lock.unlock();
    auto ready = [&] {
      std::lock_guard l(t.m);
      return t.index == i && (t.state.load() == kDone || !t.blocks.empty());
    };
    std::unique_lock sleep(sleep_mu_);
    if (turn.begun) {
      if (!ready()) writer_cv_.wait_for(sleep, kPatience, ready);
    } else if (!writer_cv_.wait_until(sleep, deadline, ready)) {
      sleep.unlock();
      std::lock_guard l(t.m);
      if (t.index == i && (t.state.load() == kDone || !t.blocks.empty()))
        continue;  // came just now
      patience_ /= 2;
      abandon();
      break;
    }
    waited = true;
  }
  awaited_.store(kNone);
  turn.waited = waited;
  if (turn.from_slot)
    patience_ =
        waited
            ? std::min(kPatience, 2 * patience_ + std::chrono::microseconds(1))
            : std::min(kPatience, patience_ + std::chrono::microseconds(10));
  return turn;
}

void OrderedRun::WriteTask(size_t i) {
  if (reserve_spent.exchange(false) && !threads_.empty()) {
    // The file before needed the reserve: this one and the rest are listed
    // by this thread alone, with what the workers held.
    StopWorkers();
    for (size_t k = 0; k < window_; ++k) Release(tasks_[k]);
    {
      std::lock_guard lock(pool_mu_);
      pool_.clear();
    }
    malloc_trim(0);
  }
  if (!reserve) reserve = malloc(kReserve);
  Task& t = tasks_[i % window_];
  SourceEntry& entry = entry_;
  entries_.Get(i, entry);
  turn_start_ = ResultEnd();
  Turn turn;
  if (ahead_) {
    turn = AwaitTask(i, t);
  } else {
    turn.own = true;
  }
  if (turn.from_slot && turn.begun && !t.listed) {
    // Only memory running out ends a listing that is being written: what
    // was written of it is taken back and the file listed by this thread
    // alone, as one thread would have.
    const bool in_comment_before = ctx_.InBlockComment();
    Release(t);
    turn.from_slot = false;
    FileOutcome outcome = RetryAlone(i, entry, in_comment_before);
    Report(outcome);
  } else if (!entry.error.empty()) {
    FileOutcome outcome;
    outcome.source_error = entry.error;
    Report(outcome);
  } else if (turn.own || !turn.from_slot || !t.listed ||
             ctx_.InBlockComment()) {
    // In its turn: the file was left for now, or it starts inside a block
    // comment that the file before left open.
    if (turn.from_slot) Release(t);
    turn.from_slot = false;
    const bool in_comment_before = ctx_.InBlockComment();
    FileOutcome outcome;
    try {
      outcome = ListInTurn(i, entry.source);
    } catch (const std::bad_alloc&) {
      if (threads_.empty()) EndOutOfMemory(entry);
      outcome = RetryAlone(i, entry, in_comment_before);
    }
    Report(outcome);
  } else {
    FileOutcome& outcome = t.outcome;
    ctx_.SetInBlockComment(t.ends_in_comment);
    outcome.result_error = turn.streamed.result_error;
    t.blocks.push_back(Block{std::move(t.buffer), t.used});
    WriteBlocks(t.blocks, outcome);
    t.buffer = std::move(t.blocks.back().bytes);
    t.blocks.pop_back();
    Report(outcome);
  }
  if (turn.from_slot) {
    freed_since_wake_ += t.held.load();
    Release(t);
  }
  written_.store(i + 1);
  if (ahead_) WakeForWork(turn.own || turn.waited);
  // Workers waiting for memory are woken once enough is free, or when their
  // task is in its turn.
  if (ahead_ && memory_sleepers_.load() > 0 &&
      (freed_since_wake_ >= kWakeBytes ||
       (i + 1 < n_ && tasks_[(i + 1) % window_].asleep.load()))) {
    freed_since_wake_ = 0;
    WakeForMemory();
  }
}

FileOutcome OrderedRun::RetryAlone(size_t i, const SourceEntry& entry,
                                   bool in_comment_before) {
  // What was written of the listing is taken back, to be made again.
  if (result_.fd >= 0 &&
      (turn_start_ < 0 || ftruncate(result_.fd, turn_start_) != 0))
    EndOutOfMemory(entry);
  if (!append_) lseek(result_.fd, turn_start_, SEEK_SET);
  // The rest of the run is listed by this thread alone, starting again
  // here.
  StopWorkers();
  for (size_t k = 0; k < window_; ++k) Release(tasks_[k]);
  {
    std::lock_guard lock(pool_mu_);
    pool_.clear();
  }
  // What the workers' heaps keep goes back to the system.
  malloc_trim(0);
  ctx_.SetInBlockComment(in_comment_before);
  try {
    return ListInTurn(i, entry.source);
  } catch (const std::bad_alloc&) {
    EndOutOfMemory(entry);
  }
}

void OrderedRun::StopWorkers() {
  stop_.store(true);
  WakeForMemory();
  idle_.WakeAll();
  threads_.clear();  // joined
  ahead_ = false;
}

void OrderedRun::Run() {
  reserve_owner.store(std::this_thread::get_id());
  const std::new_handler before = std::set_new_handler(OnNoMemory);
  struct Unreserved {
    std::new_handler before;
    ~Unreserved() {
      std::set_new_handler(before);
      free(reserve);
      reserve = nullptr;
      reserve_owner.store(std::thread::id());
      reserve_spent.store(false);
    }
  } unreserved{before};
  reserve = malloc(kReserve);
  own_pass_ = new_pass_();
  StartWorkers();
  struct Joined {
    OrderedRun& run;
    ~Joined() { run.StopWorkers(); }
  } joined{*this};
  try {
    for (size_t i = 0; i < n_; ++i) WriteTask(i);
  } catch (const RunEnded&) {
  }
}

}  // namespace

int AvailableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

void ListInParallel(Context& ctx, const SourceEntries& entries,
                    const ListingResult& result, int jobs,
                    const PassMaker& new_pass,
                    const std::function<void(FileOutcome&)>& report) {
  OrderedRun(ctx, entries, result, jobs, new_pass, report).Run();
}

}  // namespace nestmark
