// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/application.h"

#include <QDirIterator>
#include <QIcon>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "engine/identity.h"
#include "ui/desktop_settings.h"
#include "ui/message_box.h"

namespace nestmark::ui {

namespace {

constexpr const char* kProgram = "nestmark";

constexpr const char* kHelpText =
    "Usage: nestmark [QT-OPTION]...\n"
    "Open the window that appends block-marked listings of C and C++ sources\n"
    "to one result file.\n"
    "\n"
    "      --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "Qt's own options work too, such as -platform NAME or -display DISPLAY.\n"
    "nestmark-cli writes the same listings from the shell. See nestmark(1).\n";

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

// The icon rendered into the program at build time, else the installed one.
QIcon WindowIcon() {
  QIcon icon;
  QDirIterator it(QStringLiteral(":/nestmark/icons"));
  while (it.hasNext()) icon.addFile(it.next());
  if (icon.isNull()) icon = QIcon::fromTheme(QLatin1String(kDesktopId));
  return icon;
}

int Answer(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// Qt's X11 option -name sets the instance part of WM_CLASS. It is made the
// desktop id, as GTK programs do, unless the user chose one.
std::vector<char*> WithInstanceName(int argc, char** argv) {
  static char name_option[] = "-name";
  static std::string desktop_id = kDesktopId;
  std::vector<char*> args(argv, argv + argc);
  bool chosen = qEnvironmentVariableIsSet("RESOURCE_NAME");
  for (int i = 1; i < argc; ++i) chosen |= std::string_view(argv[i]) == "-name";
  if (!chosen && argc > 0)
    args.insert(args.begin() + 1, {name_option, desktop_id.data()});
  args.push_back(nullptr);
  return args;
}

// While the platform plugin starts, its messages are held back: if it cannot
// reach a display, Qt would print a page of advice and abort; the program
// says instead in one line why there is no window and exits with 1. When the
// start succeeds, the held messages go out as usual.
class StartupGuard {
 public:
  StartupGuard() { previous_ = qInstallMessageHandler(&Hold); }
  ~StartupGuard() { Release(); }

  void Release() {
    if (!active_) return;
    active_ = false;
    qInstallMessageHandler(previous_);
    for (const Held& m : held_) {
      QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
      qt_message_output(m.type, context, m.text);
    }
    held_.clear();
  }

 private:
  struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
  };

  static void Hold(QtMsgType type, const QMessageLogContext& context,
                   const QString& text) {
    if (type == QtFatalMsg) NoWindow(text);
    held_.push_back({type, context.category, text});
  }

  [[noreturn]] static void NoWindow(const QString& fatal) {
    QString reason = fatal.section(QLatin1Char('\n'), 0, 0);
    for (const Held& m : held_) {
      if (m.category.startsWith("qt.qpa")) {
        reason = m.text;
        break;
      }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      reason = QStringLiteral("no display (DISPLAY is not set)");
    std::fprintf(stderr, "%s: cannot open the window: %s\n", kProgram,
                 reason.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
    // Qt is half started: leave without running its destructors.
    std::_Exit(1);
  }

  static inline std::vector<Held> held_;
  QtMessageHandler previous_;
  bool active_ = true;
};

}  // namespace

Application::Application(int& argc, char** argv)
    : QApplication(WithDesktopSettings(argc), argv) {
  // The name alone: a display name would be appended to every window title.
  setApplicationName(kApplicationTitle);
  setApplicationVersion(kVersion);
  setDesktopFileName(QLatin1String(kDesktopId));
  setWindowIcon(WindowIcon());
  // Past a file size limit (ulimit -f) a write fails with EFBIG, which the
  // batch reports as the result's error; the signal would end the program
  // in the middle of a line instead.
  std::signal(SIGXFSZ, SIG_IGN);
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
    // The caption names the window; the task bar names the application.
    window->setWindowIconText(QLatin1String(kApplicationTitle));
    window->show();
    exec();
  } catch (...) {
    ShowCurrentException();
  }
  return 0;
}

int Application::Main(int argc, char** argv,
                      const WindowFactory& make_main_window) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help") return Answer(kHelpText);
    if (arg == "--version") {
      std::printf("%s (Nestmark) %s\n", kProgram, kVersion);
      return Answer(kVersionNotice);
    }
  }
  std::vector<char*> args = WithInstanceName(argc, argv);
  int qt_argc = static_cast<int>(args.size()) - 1;
  StartupGuard guard;
  Application app(qt_argc, args.data());
  guard.Release();
  return app.Run(make_main_window);
}

}  // namespace nestmark::ui
