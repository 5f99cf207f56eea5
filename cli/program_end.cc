// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/program_end.h"

#include <unistd.h>

#include <atomic>

#include "cli/progress.h"
#include "engine/listing_writer.h"

namespace nestmark {
namespace {

// The low bits count the writes in progress (the result's writer and the
// progress line's may overlap); kEnding says the program is ending now; the
// bits from kPendingShift up hold a signal that ends it once the count is 0.
// A handler may run on any thread, hence one atomic word.
constexpr int kCount = 0xffff;
constexpr int kEnding = 1 << 16;
constexpr int kPendingShift = 17;
std::atomic<int> state{0};
static_assert(std::atomic<int>::is_always_lock_free);

void (*program_end)(int) = nullptr;

[[noreturn]] void EndNow(int sig) {
  // The message that says why starts a line of its own.
  cli::ClearProgressForEnd();
  if (program_end) program_end(sig);
  _exit(128 + sig);
}

}  // namespace

void SetProgramEnd(void (*end)(int sig)) {
  program_end = end;
  SetWriteBracket({BeginWholeWrite, EndWholeWrite});
}

void EndProgram(int sig) {
  int s = state.load();
  for (;;) {
    if (s & kEnding) return;  // another thread is ending the program
    if ((s & kCount) == 0 || (s >> kPendingShift) != 0) {
      // Idle, or a second signal while the end waits for a write.
      if (state.compare_exchange_weak(s, kEnding)) EndNow(sig);
    } else if (state.compare_exchange_weak(s, s | sig << kPendingShift)) {
      return;
    }
  }
}

void BeginWholeWrite() {
  int s = state.load();
  for (;;) {
    // Once the end is decided no write begins: the program ends when the
    // writes in progress are complete.
    if ((s & kEnding) || (s >> kPendingShift) != 0) {
      pause();
      s = state.load();
      continue;
    }
    if (state.compare_exchange_weak(s, s + 1)) return;
  }
}

void EndWholeWrite() {
  int s = state.load();
  for (;;) {
    const int rest = s - 1;
    if ((rest & kCount) == 0 && (rest >> kPendingShift) != 0) {
      if (state.compare_exchange_weak(s, kEnding))
        EndNow(rest >> kPendingShift);
    } else if (state.compare_exchange_weak(s, rest)) {
      return;
    }
  }
}

}  // namespace nestmark
