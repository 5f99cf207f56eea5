// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The signals that end a front end's program, kept from the threads a run
// starts, so that they reach the thread that writes.
#pragma once

#include <signal.h>

namespace nestmark {

// While one lives, the calling thread takes none of the signals that end
// the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU), and the
// threads it starts never do: helper threads are started inside
// one, so that those signals reach the thread that writes.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

}  // namespace nestmark
