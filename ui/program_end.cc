// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/program_end.h"

#include <unistd.h>

#include <mutex>

#include "engine/listing_writer.h"

namespace nestmark::ui {

namespace {

std::mutex guard;
int writing = 0;      // writes in progress
bool ending = false;  // the program ends once `writing` is 0

void BeginWrite() {
  std::unique_lock lock(guard);
  if (ending) {
    // The write in progress ends the program; this one never starts.
    lock.unlock();
    for (;;) pause();
  }
  ++writing;
}

void EndWrite() {
  std::lock_guard lock(guard);
  // The threads are left as they are: one may be waiting on a FIFO.
  if (--writing == 0 && ending) _exit(0);
}

}  // namespace

void GuardWrites() {
  static std::once_flag once;
  std::call_once(once, [] { SetWriteBracket({BeginWrite, EndWrite}); });
}

void EndProgramBetweenWrites() {
  std::lock_guard lock(guard);
  ending = true;
  if (writing == 0) _exit(0);
}

}  // namespace nestmark::ui
