// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "run/ending_signals.h"

#include <pthread.h>

#include <initializer_list>

namespace nestmark {

EndingSignalsBlocked::EndingSignalsBlocked() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGXCPU})
    sigaddset(&ending, sig);
  // Blocked signals stay pending for this thread until the old mask, kept in before_, returns.
  pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
  // Sets the whole old mask, so signals blocked before stay blocked.
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace nestmark
