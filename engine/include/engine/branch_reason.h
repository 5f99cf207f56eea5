// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Why a configuration answers a conditional's branch as it does, in one
// line for a hover or a page: "active: CONFIG_SMP=1 from .config", "inactive: X
// undefined by -U X", "unknown: CONFIG_FOO is not known".
#pragma once

#include <cstdint>
#include <string>

#include "engine/configuration.h"
#include "engine/directive.h"

namespace nestmark {

struct BranchAnswer {
  // The directive line without its line end, from its '#'.
  const char* hash;
  const char* end;
  BranchActivity activity;  // the branch's, as the configuration answered
  BranchActivity outer;     // of the lines that hold the conditional
  // The line of the first branch above it answered active; 0: none.
  int64_t taken_line = 0;
};

// `known` as it stands at the directive (the file's own lines above it
// included); "" for a line that begins no branch.
std::string BranchReason(const BranchAnswer& b, const Configuration& known);

}  // namespace nestmark
