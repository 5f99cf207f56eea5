// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Finds the source files below a directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nestmark::cli {

// True for the names of C and C++ sources and headers.
bool IsCodeFileName(const std::string& name);

// Appends to `files` every regular file below `dir` with a code file name,
// each as `dir` joined with its relative path, in byte-wise order of those
// paths. Symbolic links to directories are not followed. Reports each
// folder that cannot be read to `on_error` as "PATH: reason".
void FindSources(const std::string& dir, std::vector<std::string>& files,
                 const std::function<void(const std::string&)>& on_error);

}  // namespace nestmark::cli
