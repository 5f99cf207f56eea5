// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What the server knows of one document's text: the engine's structure and
// findings, with every piece, block number and block comment placed at its
// byte offset, so that the answers need no second pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/configuration.h"
#include "engine/context.h"
#include "engine/diagnostics.h"
#include "engine/structure.h"

namespace nestmark::lsp {

struct Analysis {
  StructureRecorder rec{true};  // with the comments, for their folds
  std::vector<Finding> findings;
  // Where each of the core's lines begins (a lone CR ends none of them;
  // Ctrl-Z ends the text).
  std::vector<size_t> core_starts;
  std::vector<size_t> piece_begins;  // of every piece, in order
  std::vector<size_t> line_pieces;   // index of each line's first piece
  // For each block, the block that shares its body from another branch
  // (two heads under #ifdef/#else); -1: none.
  std::vector<int32_t> partner;
  // Under a configuration: the core's lines it rules out, as [first,
  // last] runs, and each branch's answer with why, by line.
  std::vector<std::pair<int64_t, int64_t>> inactive_lines;
  struct Branch {
    int64_t line;
    BranchActivity activity;
    std::string why;
  };
  std::vector<Branch> branches;
  // The branch that the core's line `line` begins; null: none.
  const Branch* BranchOn(int64_t line) const;

  // The core's line (1 for the first) and byte column of `offset`.
  size_t CoreOffset(int64_t line, int64_t column) const;
  // The marker of piece `piece` as the listing writes it; deeper than
  // `max_levels`, its outer levels are "…".
  std::string Marker(size_t piece, unsigned char marker_char,
                     size_t max_levels = 64) const;
  // The innermost block at `offset` (-1: none), by the piece it falls in.
  int32_t BlockAt(size_t offset) const;
  // The piece `offset` falls in, or SIZE_MAX past the text.
  size_t PieceAt(size_t offset) const;
};

// Reads `text` through `ctx` under `rules`, and under `known` when it
// names a source of knowledge (null: none).
void Analyze(Context& ctx, std::string_view text, Rules rules,
             const Configuration* known, Analysis& out);

}  // namespace nestmark::lsp
