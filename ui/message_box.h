// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The program's two kinds of message box, both captioned with the
// application's title and closed with one OK button.
#pragma once

#include <QString>

namespace nestmark::ui {

// A plain message: no icon, centred on the screen. Returns when closed.
void ShowMessage(const QString& text);

// An exception that escaped a command: its message beside the error icon.
void ShowExceptionBox(const QString& message);

}  // namespace nestmark::ui
