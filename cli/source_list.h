// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The sources of one run, in order: the SOURCE arguments, the files found in
// the directories among them, and the paths read from --files-from lists.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "run/file_processor.h"
#include "run/source_entries.h"

namespace nestmark::cli {

// Reads the paths of a list from `fd` as a stream, each ended by
// `separator` (the last one may lack it), and hands each to `on_path`;
// empty entries are skipped. What cannot be a path is refused in its place
// through `on_error`, "NAME:N: reason" for the list's Nth entry: a NUL in a
// newline-separated list (a list meant for -0), and an entry longer than
// any path, after which the rest of the list is not read. A read that fails
// is "NAME: reason". Memory holds one entry, whatever the list's length.
void ReadPathList(int fd, const std::string& name, char separator,
                  const std::function<void(std::string&&)>& on_path,
                  const std::function<void(const std::string&)>& on_error);

// Every source of the run in listing order, with the errors met while they
// were gathered in their places among them: each SOURCE argument and each
// list entry in its place, a directory replaced by the files its walk
// finds (a folder in it that cannot be read before them); - as a SOURCE
// argument is standard input, in a list a file named -.
SourceEntries CollectEntries(const Options& options);

// The threads a run lists its files on and reads its folders on: -j, or
// every processor; one when every line is written the moment it is
// complete, which means one file at a time (and a process that stays
// single-threaded, whose writes cost less).
int JobCount(const Options& options);

// Every source of the run in listing order: each SOURCE argument and each
// list entry in its place, a directory replaced by the files its walk
// finds; - as a SOURCE argument is standard input, in a list a file named -.
// Reports each list or folder that cannot be read to `on_error`, in order.
std::vector<ListingSource> CollectSources(
    const Options& options,
    const std::function<void(const std::string&)>& on_error);

}  // namespace nestmark::cli
