// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The program's two kinds of message box, both captioned with the
// application's title and closed with one OK button.
#pragma once

#include <QString>
#include <QStringList>

namespace nestmark::ui {

// A plain message: no icon, centred on the screen. Returns when closed.
void ShowMessage(const QString& text);

// A plain message of a `heading` and `lines` (each a path, say), with
// `details` behind the box's details button when not empty. Every line is
// shown whole on a line of its own, never broken; one too wide for the
// screen loses its middle (the details, `lines` when empty, keep it whole).
void ShowReport(const QString& heading, const QStringList& lines,
                const QString& details);

// An exception that escaped a command: its message beside the error icon.
void ShowExceptionBox(const QString& message);

}  // namespace nestmark::ui
