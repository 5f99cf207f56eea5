// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The one font of the window and all its controls.
#pragma once

#include <QFont>

namespace nestmark::ui {

// "MS Sans Serif" at 11 pixels, the font the window's pixel layout was drawn
// for: the system's, else the build's font file of that family (Wine's
// metric twin), else Liberation Sans Narrow, which is narrow enough for
// every text to fit its place.
QFont WindowFont();

}  // namespace nestmark::ui
