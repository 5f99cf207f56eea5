// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The application object: the program's title and identity on the desktop,
// its message loop, and the guard that shows an exception escaping a command
// instead of ending the program.
#pragma once

#include <QApplication>
#include <QWidget>
#include <functional>
#include <memory>

namespace nestmark::ui {

// Caption of every message box and name on the task bar.
inline constexpr const char* kApplicationTitle = "Nestmark";
// The desktop entry's id, which also names the icon and the metainfo; the
// window's WM_CLASS instance, so that docks match the window to its entry.
inline constexpr const char* kDesktopId = "io.github.nestmark.Nestmark";

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);

  // Dispatches one event. An exception that escapes its handler is shown in
  // the exception box; the rest of that command is abandoned and the loop
  // goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  using WindowFactory = std::function<std::unique_ptr<QWidget>()>;
  // Creates the main window, shows it and runs the loop until the window
  // closes. An exception from any of that is shown the same way. Always 0.
  int Run(const WindowFactory& make_main_window);

  // The program's entry. Answers --help and --version on standard output
  // without opening a window. Otherwise starts the application and runs the
  // main window (0); when no display can show it, says so on standard error
  // and returns 1.
  static int Main(int argc, char** argv, const WindowFactory& make_main_window);
};

}  // namespace nestmark::ui
