// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The JSON output: one object per source on a line of its own (JSON Lines),
// made from the structure recorded in the listing's pass. The schema is in
// docs/json-output.md; kJsonVersion names it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/context.h"
#include "engine/diagnostics.h"
#include "engine/structure.h"

namespace nestmark {

inline constexpr int kJsonVersion = 2;

// The line of one source listed, LF included. `error` says why the source
// was not (wholly) read; empty when it was.
std::string JsonLine(std::string_view path, const ProcessOptions& options,
                     const StructureRecorder& rec,
                     const std::vector<Finding>& findings,
                     std::string_view error);

// The line of a source that could not be listed at all.
std::string JsonErrorLine(std::string_view path, const ProcessOptions& options,
                          std::string_view error);

}  // namespace nestmark
