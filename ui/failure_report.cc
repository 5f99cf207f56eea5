// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/failure_report.h"

#include <QFile>

namespace nestmark::ui {

namespace {

QString FromBytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

}  // namespace

FailureReport ReportFailures(const std::vector<FileOutcome>& outcomes) {
  FailureReport report;
  QStringList result_errors, source_errors, all;
  for (const FileOutcome& outcome : outcomes) {
    if (!outcome.source_error.empty()) {
      source_errors << FromBytes(outcome.source_error);
      all << source_errors.last();
    }
    if (!outcome.result_error.empty()) {
      QString error = FromBytes(outcome.result_error);
      if (!result_errors.contains(error)) result_errors << error;
      all << QStringLiteral("%1: not written: %2")
                 .arg(FromBytes(outcome.source), error);
    }
  }
  if (all.isEmpty()) return report;

  report.lines << result_errors;
  report.lines << source_errors.mid(0, kNamedSources);
  if (source_errors.size() > kNamedSources)
    report.lines << QStringLiteral("and %1 more")
                        .arg(source_errors.size() - kNamedSources);
  report.details = all.join(QLatin1Char('\n'));
  report.shortened =
      all.size() != source_errors.size() + result_errors.size() ||
      source_errors.size() > kNamedSources;
  return report;
}

}  // namespace nestmark::ui
