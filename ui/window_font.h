// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The one font of the window and all its controls.
#pragma once

#include <QFont>

namespace nestmark::ui {

// "MS Sans Serif" at 11 pixels, the font the window's pixel layout was drawn
// for: the system's, else the build's font file of that family (Wine's
// metric twin), else Liberation Sans Narrow, which is narrow enough for
// every text to fit its place (or, where that is missing, Liberation Sans). That family has bitmaps only, which scaled
// by a `device_pixel_ratio` other than 1 are drawn with gaps between the
// letters; there the scalable Liberation Sans Narrow is used instead.
QFont WindowFont(qreal device_pixel_ratio = 1.0);

}  // namespace nestmark::ui
