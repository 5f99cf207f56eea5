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

QFont WindowFont() {
  if (!HaveFamily() && QFile::exists(kWindowFontFile))
    QFontDatabase::addApplicationFont(kWindowFontFile);
  QFont font(HaveFamily() ? kFamily : kFallback);
  font.setPixelSize(kPixelSize);
  return font;
}

}  // namespace nestmark::ui
