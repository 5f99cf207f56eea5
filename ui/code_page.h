// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// How the window shows a single 8-bit character code.
#pragma once

#include <QString>

namespace nestmark::ui {

// The character that `code` stands for in Windows-1252, the 8-bit code page
// that C sources of this kind are most often written in. The listings carry
// the byte itself; this is only what the window shows.
QString CharFromCode(unsigned char code);

}  // namespace nestmark::ui
