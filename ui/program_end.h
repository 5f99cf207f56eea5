// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Ending the program while a batch's thread may wait for ever on another
// program (a FIFO's writer, a pipe's reader): without joining that thread,
// and never in the middle of a write, so the result ends with a whole line.
#pragma once

namespace nestmark::ui {

// Brackets the engine's writes so that EndProgramBetweenWrites can wait for
// the one in progress. Called before any batch's thread starts; once is
// enough, later calls do nothing.
void GuardWrites();

// Ends the program with status 0 at once when no write is in progress;
// otherwise returns, and the program ends the moment that write is
// complete. Either way no further write begins.
void EndProgramBetweenWrites();

}  // namespace nestmark::ui
