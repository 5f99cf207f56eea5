// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-cli --html: the view of many sources, one page each and an
// index, from the same engine pass that writes their listing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/file_processor.h"

namespace nestmark::cli {

struct HtmlRun {
  std::string dir;  // created when missing
  // Where the text listing goes as well; none when its path is empty.
  ListingResult listing;
  int jobs = 1;
  bool report_findings = false;  // keep the findings in the outcomes
};

// Writes the pages of `sources` and then the index into run.dir, the same
// for every number of jobs. `report` receives every outcome, in order; an
// outcome with neither source nor findings reports the folder or the index.
void WriteHtmlView(Context& ctx, const std::vector<ListingSource>& sources,
                   const HtmlRun& run,
                   const std::function<void(const FileOutcome&)>& report);

}  // namespace nestmark::cli
