// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Signals that end the program, and the writes they must not cut. A front
// end's handler for such a signal calls EndProgram: with no write in
// progress the program ends at once; with one, it ends the moment that
// write is complete, so a result never ends in a cut line. This costs two
// atomic operations a write, where blocking the signals around each write
// would cost two system calls.
#pragma once

namespace nestmark {

// What ends the program: `end(sig)` must not return (it calls _exit).
// Also brackets the engine's writes, so that none is cut.
void SetProgramEnd(void (*end)(int sig));

// From a signal handler (async-signal-safe). A second call while the end
// waits for a write ends the program at once: a write that never completes
// (a reader that stopped reading) must not keep it alive.
void EndProgram(int sig);

// Marks a whole write, from its first byte to its last: the engine's
// WriteFully calls these once SetProgramEnd has installed them.
void BeginWholeWrite();
void EndWholeWrite();

}  // namespace nestmark
