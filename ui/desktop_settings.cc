// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/desktop_settings.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace nestmark::ui {

void ApplyDesktopSettings() {
  // Read once, when the application object is built: too late afterwards.
  // Without the font DPI, the style would draw its parts (a check box's box,
  // a frame) larger, pushing the texts out of their places.
  struct Default {
    const char* name;
    const char* value;
  };
  for (Default d : {Default{"QT_ENABLE_HIGHDPI_SCALING", "0"},
                    Default{"QT_FONT_DPI", "96"}})
    if (!qEnvironmentVariableIsSet(d.name)) qputenv(d.name, d.value);
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
}

}  // namespace nestmark::ui
