// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What the window tells once a batch is done and not every listing was
// written: short enough to stay on the screen, with the whole story in the
// message's details.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "run/file_processor.h"

namespace nestmark::ui {

struct FailureReport {
  // The lines of the message; none when every listing was written. Each
  // result error once, whatever number of listings it cost, then the
  // sources that could not be read, at most kNamedSources of them and then
  // "and N more".
  QStringList lines;
  // Every failure, one line each: for a result error, each listing it cost.
  QString details;
  // True when the lines leave out something that the details tell.
  bool shortened = false;
};

inline constexpr int kNamedSources = 10;

FailureReport ReportFailures(const std::vector<FileOutcome>& outcomes);

}  // namespace nestmark::ui
