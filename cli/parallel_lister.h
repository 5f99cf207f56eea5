// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Lists many sources on several threads into one result, byte for byte as
// one thread would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/file_processor.h"

namespace nestmark::cli {

// Lists `sources` in order to `result` through `ctx`, on `jobs` threads.
// Workers list files ahead of their turn into memory, each assuming that the
// file starts outside a block comment; in its turn a listing is written as
// it is, or listed again when the file before really ended inside a comment.
// Files that are large or no regular files are listed in their turn. At most
// a fixed window of listings is held in memory. `report` receives every
// outcome, in order.
void ListInParallel(Context& ctx, const std::vector<ListingSource>& sources,
                    const ListingResult& result, int jobs,
                    const std::function<void(const FileOutcome&)>& report);

// The number of processors this process may run on.
int AvailableProcessors();

}  // namespace nestmark::cli
