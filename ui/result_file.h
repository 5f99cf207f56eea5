// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Whether a result file can take listings, asked before any source is read.
#pragma once

#include <string>

namespace nestmark::ui {

// Empty when `path` can be opened for appending: an existing file that
// opens for writing, or a missing one in a folder that can take it.
// Otherwise "path: reason". Creates and changes nothing.
std::string CannotAppendTo(const std::string& path);

}  // namespace nestmark::ui
