// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What the program asks of the desktop before its QApplication exists.
#pragma once

namespace nestmark::ui {

// The window's layout is in pixels for 96 pixels per inch, so the screen's
// DPI setting must not rescale or move it, nor draw its parts larger: Qt's
// scaling by the screen is switched off and fonts and styles work at 96
// pixels per inch, unless the user's environment sets
// QT_ENABLE_HIGHDPI_SCALING or QT_FONT_DPI.
// A user who wants a larger window asks for it with QT_SCALE_FACTOR, which
// still counts. Qt's own file dialogs are used under every platform theme,
// so that what they remember within a run holds everywhere.
void ApplyDesktopSettings();

}  // namespace nestmark::ui
