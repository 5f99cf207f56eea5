// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/window_font.h"

#include <QFile>
#include <QFontDatabase>

#include "ui/build_settings.h"

namespace nestmark::ui {

namespace {

constexpr const char* kFamily = "MS Sans Serif";
constexpr const char* kFallback = "Liberation Sans Narrow";
constexpr int kPixelSize = 11;

bool HaveFamily() { return QFontDatabase::hasFamily(kFamily); }

}  // namespace

QFont WindowFont(qreal device_pixel_ratio) {
  if (!HaveFamily() && QFile::exists(kWindowFontFile))
    QFontDatabase::addApplicationFont(kWindowFontFile);
  bool drawn_whole = qFuzzyCompare(device_pixel_ratio, 1.0) ||
                     QFontDatabase::isSmoothlyScalable(kFamily);
  QFont font(HaveFamily() && drawn_whole ? kFamily : kFallback);
  font.setPixelSize(kPixelSize);
  return font;
}

}  // namespace nestmark::ui
