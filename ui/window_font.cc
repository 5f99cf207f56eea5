// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/window_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include "ui/build_settings.h"

namespace nestmark::ui {

namespace {

constexpr const char* kFamily = "MS Sans Serif";
// Narrow where the system has it (Debian 13 ships it apart, as
// fonts-liberation-sans-narrow), else the same letters at their full width
// rather than whatever the font matcher picks.
const QStringList kFallback = {"Liberation Sans Narrow", "Liberation Sans"};
constexpr int kPixelSize = 11;

bool HaveFamily() { return QFontDatabase::hasFamily(kFamily); }

}  // namespace

QFont WindowFont(qreal device_pixel_ratio) {
  if (!HaveFamily() && QFile::exists(kWindowFontFile))
    QFontDatabase::addApplicationFont(kWindowFontFile);
  bool drawn_whole = qFuzzyCompare(device_pixel_ratio, 1.0) ||
                     QFontDatabase::isSmoothlyScalable(kFamily);
  QFont font;
  if (HaveFamily() && drawn_whole)
    font.setFamily(kFamily);
  else
    font.setFamilies(kFallback);
  font.setPixelSize(kPixelSize);
  return font;
}

}  // namespace nestmark::ui
