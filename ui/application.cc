// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/application.h"

#include <exception>

#include "engine/identity.h"
#include "ui/desktop_settings.h"
#include "ui/message_box.h"

namespace nestmark::ui {

namespace {

// Shows the exception being handled. Called from inside a catch block only.
void ShowCurrentException() {
  try {
    throw;
  } catch (const std::exception& e) {
    ShowExceptionBox(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    ShowExceptionBox(QStringLiteral("Unknown exception"));
  }
}

// Passes argc on once the desktop settings, which Qt reads while its
// application object is built, are in place.
int& WithDesktopSettings(int& argc) {
  ApplyDesktopSettings();
  return argc;
}

}  // namespace

Application::Application(int& argc, char** argv)
    : QApplication(WithDesktopSettings(argc), argv) {
  // The name alone: a display name would be appended to every window title.
  setApplicationName(kApplicationTitle);
  setApplicationVersion(kVersion);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ShowCurrentException();
    return false;
  }
}

int Application::Run(const WindowFactory& make_main_window) {
  try {
    std::unique_ptr<QWidget> window = make_main_window();
    window->show();
    exec();
  } catch (...) {
    ShowCurrentException();
  }
  return 0;
}

}  // namespace nestmark::ui
