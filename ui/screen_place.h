// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Where the program's dialogs stand: each wholly on its screen, title bar
// and frame included, and a message box in the middle of it. The desktop
// tells a window's frame only once the window is up, and some window
// managers move a dialog as they frame it, so the place is put right again
// then.
#pragma once

#include <QRect>

class QWidget;

namespace nestmark::ui {

enum class Placement {
  kOnScreen,  // where Qt puts it (over its parent), moved onto the screen
  kCentred,   // in the middle of the screen
  kBesideParent,  // on the screen, clear of its parent's frame where it fits
};

// Called from a dialog's showEvent, after its base class has placed it.
void PlaceOnScreen(QWidget* dialog, Placement placement);

// `outer` moved as little as it takes to lie within `area`; one larger than
// `area` keeps its top-left corner, and so its title bar, within it.
QRect MovedInto(QRect outer, const QRect& area);

// `outer` put below, right of, above or left of `parent` (the first of those
// that lies on `area` without covering `parent`), aligned with its top-left
// corner; when none does, below it, moved onto `area`.
QRect Beside(QRect outer, const QRect& parent, const QRect& area);

}  // namespace nestmark::ui
