// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace nestmark::ui {

namespace {

void Show(QMessageBox::Icon icon, const QString& text) {
  // No parent: the box is centred on the screen, not on the window.
  QMessageBox box(icon, QCoreApplication::applicationName(), text,
                  QMessageBox::Ok);
  box.exec();
}

}  // namespace

void ShowMessage(const QString& text) { Show(QMessageBox::NoIcon, text); }

void ShowExceptionBox(const QString& message) {
  Show(QMessageBox::Critical, message);
}

}  // namespace nestmark::ui
