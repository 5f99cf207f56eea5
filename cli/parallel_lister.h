// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Lists many sources on several threads into one result, byte for byte as
// one thread would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/source_list.h"
#include "engine/file_processor.h"

namespace nestmark::cli {

// Lists `entries` in order to the open descriptor `result.fd` through `ctx`,
// on up to `jobs` threads (one: no worker at all; fewer when threads cannot
// be made). Workers list regular files ahead of their turn into memory, each
// assuming that the file starts outside a block comment, and hand a large
// listing to the writer in blocks as it grows, within a fixed memory budget;
// in its turn a listing is written as it is, or listed again when the file
// before really ended inside a comment. Everything else is listed in its
// turn, streaming, as one thread would: sources that are no regular files
// (never opened ahead), a listing for a line too long for the budget, files
// no worker was ready with in time, and files for which no descriptor or
// memory was free. `report` receives every outcome, in order, on the calling
// thread.
void ListInParallel(Context& ctx, const std::vector<SourceEntry>& entries,
                    const ListingResult& result, int jobs,
                    const std::function<void(const FileOutcome&)>& report);

// The number of processors this process may run on.
int AvailableProcessors();

// The threads a run lists its files on and reads its folders on: -j, or
// every processor; one when every line is written the moment it is
// complete, which means one file at a time (and a process that stays
// single-threaded, whose writes cost less).
int JobCount(const Options& options);

}  // namespace nestmark::cli
