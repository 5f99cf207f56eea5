// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-cli --html and --json: the views of many sources (a page each
// and an index, a JSON line each), made by the same pass that writes their
// listing, in the one ordered run of the listings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/progress.h"
#include "cli/source_list.h"
#include "engine/compile_commands.h"
#include "engine/configuration.h"
#include "run/file_processor.h"

namespace nestmark::cli {

struct ViewRun {
  // The HTML view's folder, made ready by PrepareViewFolder before.
  std::string html_dir;
  ListingResult json;    // where the JSON lines go; not wanted: none
  // Where the text listing goes as well; not wanted: nowhere.
  ListingResult listing;
  int jobs = 1;
  bool report_findings = false;  // keep the findings in the outcomes
  // Told of every block read, so that a slow page shows as it is made; may
  // be none.
  ProgressLine* progress = nullptr;
  // The listing stops past this many bytes of markers (ListingSink).
  uint64_t listing_stop = UINT64_MAX;
  // Pages that hold their own script and style, not the shared files'.
  bool html_standalone = false;
  // The known symbols, when given: the JSON tells what they rule out.
  const Configuration* known = nullptr;
  // Each source's own compile line over `known`, when given.
  const CompileCommands* commands = nullptr;
};

// Makes the view folder `dir` when missing and checks that pages can be
// written there, before anything is listed. Returns "path: reason", or an
// empty string.
std::string PrepareViewFolder(const std::string& dir);

// Whether `path` (a file the run writes besides) lies in the view folder
// `dir`, where pages and the index replace files by name.
bool InViewFolder(const std::string& path, const std::string& dir);

// From a handler of a signal that ends the program: takes back the JSON
// line being written in pieces, if any (async-signal-safe).
void TakeBackCutJsonLine();

// Lists `entries` for the views of `run`, the same for every number of
// jobs. `report` receives every outcome, in order; an outcome with neither
// source nor findings reports the folder, the index or the JSON output.
void RunViews(Context& ctx, const SourceEntries& entries,
              const ViewRun& run,
              const std::function<void(FileOutcome&)>& report);

}  // namespace nestmark::cli
