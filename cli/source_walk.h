// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Finds the source files below a directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/file_selection.h"
#include "run/source_entries.h"

namespace nestmark::cli {

// Appends to `files` every regular file below `dir` that `selection` takes,
// each as `dir` joined with its relative path, in byte-wise order of those
// paths; those the walk saw as regular files (no links) marked so. Folders that `selection` excludes are not entered (`dir` itself
// always is), and symbolic links to directories are not followed. Reports
// each folder that cannot be read to `on_error` as "PATH: reason", and a
// walk that finds no file at all as "DIR: no source file found". With
// `threads` above one, folders are read on up to that many threads at once;
// the files and the errors are the same.
void FindSources(const std::string& dir, const FileSelection& selection,
                 SourceEntries& files,
                 const std::function<void(const std::string&)>& on_error,
                 int threads = 1);

}  // namespace nestmark::cli
