// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The main window as a person meets it: its controls, hints and keys, the
// two settings, and the command "process files" through its dialogs, with
// the listings compared to what nestmark-cli writes.
#include "ui/tform1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHelpEvent>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QStyle>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <sys/resource.h>

#if defined(NESTMARK_TEST_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include "engine/identity.h"
#include "modal_script.h"
#include "run/file_processor.h"
#include "ui/edit.h"
#include "ui/label.h"
#include "ui/up_down.h"
#include "ui_test_main.h"

using nestmark::FileOutcome;
using nestmark::ListingSource;
using nestmark::ui::TForm1;
using nestmark::ui::UpDown;
using namespace nestmark::ui::testing;

namespace {

const QString kSupport = QStringLiteral("support support@nestmark.invalid");

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What nestmark-cli appends for `sources` with `options`, in one run.
QByteArray CliListing(const QStringList& options, const QStringList& sources,
                      const QString& result) {
  QProcess cli;
  cli.start(QStringLiteral(NESTMARK_CLI),
            options + QStringList{QStringLiteral("-o"), result} + sources);
  if (!cli.waitForFinished() || cli.exitCode() != 0) return "cli failed";
  return ReadFile(result);
}

// The window on screen and active, with its listings counted.
struct Window {
  int listed = 0;
  TForm1 form{nullptr,
              [this](const ListingSource& source, const std::string& result) {
                ++listed;
                return form.ListWithEngine(source, result);
              }};

  Window() {
    // No test waits for a clock: the progress box shows only when asked.
    form.SetProgressDelay(std::chrono::milliseconds(-1));
    form.show();
    form.activateWindow();
  }

  template <typename T>
  T* Get(const char* name) {
    return form.findChild<T*>(QString::fromLatin1(name));
  }

  void Press(const char* updown, UpDown::Button button, int times = 1) {
    QPoint half = button == UpDown::Button::kUp ? QPoint(7, 4) : QPoint(7, 16);
    for (int i = 0; i < times; ++i)
      QTest::mouseClick(Get<UpDown>(updown), Qt::LeftButton, {}, half);
  }

  void Click(const char* name) {
    QTest::mouseClick(Get<QWidget>(name), Qt::LeftButton);
  }

  // Types `text` over what Edit1 holds, then moves the focus on.
  void TypeSpaces(const QString& text) {
    auto* edit = Get<QLineEdit>("Edit1");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    Get<QWidget>("Button3")->setFocus();
  }
};

// Three sources with braces, comments, a conditional and indentation.
struct Sources {
  QTemporaryDir dir;
  QString a = dir.filePath(QStringLiteral("a.c"));
  QString b = dir.filePath(QStringLiteral("b.c"));
  QString c = dir.filePath(QStringLiteral("c.c"));

  Sources() {
    WriteFile(a, "int a(void)\r\n{\r\n\tif (x) { y(); }\r\n}\r\n");
    WriteFile(b,
              "/* { */\n#ifdef X\nint b() {\n#else\nint c() {\n#endif\n"
              "  return '{';\n}\n");
    WriteFile(c, "struct S {\n\tint v; // }\n};\n");
  }
  QString Path(const char* name) const {
    return dir.filePath(QString::fromLatin1(name));
  }
};

// A lister that holds each listing until the test opens the gate.
struct Gate {
  std::atomic<int> entered{0};
  QSemaphore arrived;  // one for every listing that reached the gate
  QSemaphore open;

  TForm1* form = nullptr;  // whose engine lists, once the gate opens

  TForm1::FileLister Lister() {
    return [this](const ListingSource& source, const std::string& result) {
      ++entered;
      arrived.release();
      open.acquire();
      return form->ListWithEngine(source, result);
    };
  }
  // Sleeps rather than spins: a spinning test starves the worker it waits
  // for on a busy machine.
  void WaitUntilEntered() {
    arrived.acquire();
    arrived.release();
  }
  void Open() { open.release(1000); }
};

// Asks a window to close the way the desktop's close box does. Qt drops such
// a request while a modal box blocks the window. On X11 it goes through the
// X server as a window manager sends it; elsewhere the window gets close()
// unless it is blocked.
class DesktopClose : public QObject {
 public:
  explicit DesktopClose(QWidget* window) : window_(window) {
    window->installEventFilter(this);
  }

  void Request() {
#if defined(NESTMARK_TEST_XCB) && QT_CONFIG(xcb)
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && x11 &&
        x11->connection())
      return SendDeleteWindow(x11->connection());
#endif
    if (!blocked_) window_->close();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowBlocked) blocked_ = true;
    if (event->type() == QEvent::WindowUnblocked) blocked_ = false;
    return false;
  }

 private:
#if defined(NESTMARK_TEST_XCB) && QT_CONFIG(xcb)
  static xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name),
        nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return atom;
  }

  void SendDeleteWindow(xcb_connection_t* c) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window_->winId());
    message.type = Atom(c, "WM_PROTOCOLS");
    message.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
  }
#endif

  QWidget* window_;
  bool blocked_ = false;
};

// A FIFO at `at` that nobody writes to. Should a reader hang in open(2)
// for long, a writer comes and goes, so that the test fails instead of
// hanging.
struct LonelyFifo {
  QString path;
  bool writer_came = false;
  QTimer rescue;

  explicit LonelyFifo(const QString& at) : path(at) {
    if (mkfifo(QFile::encodeName(path).constData(), 0600) != 0) path.clear();
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [this] {
      writer_came = true;
      int fd = open(QFile::encodeName(path).constData(),
                    O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
    });
    rescue.start(std::chrono::seconds(10));
  }
};

}  // namespace

class TForm1Test : public QObject {
  Q_OBJECT

 private slots:
  // A folder of its own for whatever a dialog proposes first.
  void init() {
    cwd_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(cwd_->path()));
  }
  void cleanup() {
    QDir::setCurrent(QDir::tempPath());
    cwd_.reset();
  }

  void TheWindow() {
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QCOMPARE(w.form.windowTitle(), QStringLiteral("vizozoriv 1.0"));
    QCOMPARE(w.form.pos(), QPoint(335, 106));
    QCOMPARE(w.form.size(), QSize(152, 139));
    QCOMPARE(w.form.minimumSize(), QSize(152, 133));
    QCOMPARE(w.form.palette().color(QPalette::Window), QColor(160, 160, 164));
    QCOMPARE(w.form.font().pixelSize(), 11);
    auto* about = w.Get<QLabel>("Label4");
    QVERIFY(about->autoFillBackground());
    QCOMPARE(about->palette().color(QPalette::Window), QColor(65, 184, 181));

    // Growing the window moves nothing.
    QRect exit = w.Get<QWidget>("Button1")->geometry();
    w.form.resize(400, 300);
    QCOMPARE(w.Get<QWidget>("Button1")->geometry(), exit);
  }

  void Controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("hint");
    QString marker = QStringLiteral("ASCII number of marker");
    QString spaces =
        QStringLiteral("Number of whitespaces to insert after markers");
    auto row = [](const char* name, const char* kind, const char* text,
                  QRect place, QString hint = {}) {
      QTest::newRow(name) << QString::fromLatin1(name)
                          << QString::fromLatin1(kind)
                          << QString::fromLatin1(text) << place << hint;
    };
    row("Label1", "QLabel", "Marker", {16, 40, 33, 13});
    row("Label2", "QLabel", "add", {16, 64, 18, 13});
    row("Label3", "QLabel", "leading WS", {88, 64, 55, 13});
    row("Label4", "QLabel", "------about-------", {48, 120, 66, 13});
    row("Button3", "QPushButton", "process files", {8, 88, 73, 25});
    row("UpDown1", "nestmark::ui::UpDown", "", {121, 32, 15, 21}, marker);
    row("Edit3", "QLineEdit", ":", {64, 32, 25, 21},
        QStringLiteral("Symbol to markup braced blocks"));
    row("Edit2", "QLineEdit", "58", {96, 32, 25, 21}, marker);
    row("CheckBox1", "QCheckBox", "remove leading TABs ", {8, 7, 129, 25});
    row("Button1", "QPushButton", "Exit", {88, 88, 49, 25});
    row("Edit1", "QLineEdit", "0", {40, 56, 25, 21}, spaces);
    row("UpDown2", "nestmark::ui::UpDown", "", {65, 56, 15, 21}, spaces);
  }

  void Controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, place);
    QFETCH(QString, hint);
    Window w;
    auto* control = w.Get<QWidget>(name.toLatin1().constData());
    QVERIFY(control);
    QVERIFY(control->inherits(kind.toLatin1().constData()));
    QCOMPARE(control->geometry(), place);
    QCOMPARE(control->toolTip(), hint);
    if (auto* label = qobject_cast<QLabel*>(control))
      QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
      QCOMPARE(button->text(), text);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
      QCOMPARE(edit->text(), text);

    // The text fits its place whole in the window's font.
    QFontMetrics metrics(control->font());
    int width = metrics.horizontalAdvance(text);
    if (qobject_cast<QPushButton*>(control)) width += 8;
    if (qobject_cast<QCheckBox*>(control))
      width += control->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
               control->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    if (qobject_cast<QLineEdit*>(control)) width += 8;
    QVERIFY2(width <= place.width(), qPrintable(QString::number(width)));
    QVERIFY(metrics.height() <= place.height());
  }

  void Settings() {
    Window w;
    QVERIFY(w.Get<QLineEdit>("Edit3")->isReadOnly());
    QVERIFY(w.Get<QLineEdit>("Edit2")->isReadOnly());
    QVERIFY(!w.Get<QLineEdit>("Edit1")->isReadOnly());
    QVERIFY(w.Get<QCheckBox>("CheckBox1")->isChecked());
    auto* marker = w.Get<UpDown>("UpDown1");
    QCOMPARE(marker->Min(), 1);
    QCOMPARE(marker->Max(), 225);
    QCOMPARE(marker->Position(), 58);
    QCOMPARE(marker->Associate(), w.Get<QLineEdit>("Edit2"));
    auto* spaces = w.Get<UpDown>("UpDown2");
    QCOMPARE(spaces->Min(), 0);
    QCOMPARE(spaces->Max(), 100);
    QCOMPARE(spaces->Position(), 0);
    QCOMPARE(spaces->Associate(), w.Get<QLineEdit>("Edit1"));
  }

  // Every start begins with the defaults, whatever the last window left.
  void DefaultsAtEveryStart() {
    {
      Window first;
      first.Press("UpDown1", UpDown::Button::kUp, 3);
      first.Press("UpDown2", UpDown::Button::kUp, 2);
      QTest::mouseClick(first.Get<QCheckBox>("CheckBox1"), Qt::LeftButton);
      QCOMPARE(first.form.Options().MarkerChar, '=');
      QCOMPARE(first.form.Options().SpaceCount, 2);
      QVERIFY(first.form.Options().KeepIndent);
    }
    Window second;
    QCOMPARE(second.form.Options().MarkerChar, ':');
    QCOMPARE(second.form.Options().SpaceCount, 0);
    QVERIFY(!second.form.Options().KeepIndent);
  }

  void TabOrder() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 6; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, QStringList({"Button3", "Edit3", "Edit2", "CheckBox1",
                                 "Button1", "Edit1", "Button3"}));
  }

  void Hints_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("hint");
    QTest::newRow("bare area") << QPoint(4, 60) << kSupport;
    QTest::newRow("Label1") << QPoint(20, 45) << kSupport;
    QTest::newRow("Label4") << QPoint(80, 125) << kSupport;
    QTest::newRow("Button3") << QPoint(40, 100) << kSupport;
    QTest::newRow("CheckBox1") << QPoint(60, 18) << kSupport;
    QTest::newRow("Edit3") << QPoint(76, 42)
                           << QStringLiteral("Symbol to markup braced blocks");
    QTest::newRow("UpDown1")
        << QPoint(128, 42) << QStringLiteral("ASCII number of marker");
    QTest::newRow("UpDown2")
        << QPoint(72, 66)
        << QStringLiteral("Number of whitespaces to insert after markers");
  }

  void Hints() {
    QFETCH(QPoint, at);
    QFETCH(QString, hint);
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QWidget* target = w.form.childAt(at);
    if (!target) target = &w.form;
    QHelpEvent help(QEvent::ToolTip, target->mapFrom(&w.form, at),
                    w.form.mapToGlobal(at));
    QApplication::sendEvent(target, &help);
    QCOMPARE(QToolTip::text(), hint);
    QToolTip::hideText();
  }

  // UpDown1 at 65 shows "A" and puts an A after every block number.
  void MarkerA() {
    Sources sources;
    Window w;
    w.Press("UpDown1", UpDown::Button::kUp, 7);
    QCOMPARE(w.Get<QLineEdit>("Edit3")->text(), QStringLiteral("A"));
    QCOMPARE(w.Get<QLineEdit>("Edit2")->text(), QStringLiteral("65"));
    QCOMPARE(w.form.Options().MarkerChar, 'A');

    QString result = sources.Path("result.txt");
    ModalScript script({Choose({result}), Choose({sources.a})});
    w.Click("Button3");
    QCOMPARE(script.answered(), 2u);
    QVERIFY(ReadFile(result).contains("\r\n1A2A{ y(); \r\n"));
  }

  // A typed count takes effect when the box is left, Enter is pressed or an
  // arrow steps from it, and only as a whole number in range; anything else
  // is put back to the count in effect.
  void TypedSpaceCount_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("end");  // how the typing ends
    QTest::addColumn<int>("ups");      // UpDown2 up arrow clicks afterwards
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");
    QTest::newRow("in range") << "7"
                              << "leave" << 0 << 7 << "7";
    QTest::newRow("by Enter") << "7"
                              << "enter" << 0 << 7 << "7";
    QTest::newRow("not yet ended") << "7"
                                   << "" << 0 << 5 << "7";
    QTest::newRow("the top") << "100"
                             << "leave" << 0 << 100 << "100";
    QTest::newRow("leading zeros") << "007"
                                   << "enter" << 0 << 7 << "7";
    QTest::newRow("arrow from the typed count") << "7"
                                                << "leave" << 1 << 8 << "8";
    QTest::newRow("arrow before the typing ended") << "50"
                                                   << "" << 1 << 51 << "51";
    QTest::newRow("arrow after letters") << "abc"
                                         << "" << 1 << 6 << "6";
    QTest::newRow("above the range") << "101"
                                     << "leave" << 0 << 5 << "5";
    QTest::newRow("trailing letter") << "12x"
                                     << "enter" << 0 << 5 << "5";
    QTest::newRow("letters") << "abc"
                             << "leave" << 0 << 5 << "5";
    QTest::newRow("empty") << ""
                           << "leave" << 0 << 5 << "5";
    QTest::newRow("negative") << "-5"
                              << "enter" << 0 << 5 << "5";
  }

  void TypedSpaceCount() {
    QFETCH(QString, typed);
    QFETCH(QString, end);
    QFETCH(int, ups);
    QFETCH(int, count);
    QFETCH(QString, shown);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    w.Press("UpDown2", UpDown::Button::kUp, 5);  // the count in effect
    auto* edit = w.Get<QLineEdit>("Edit1");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    if (end == "leave") w.Get<QWidget>("Button3")->setFocus();
    if (end == "enter") QTest::keyClick(edit, Qt::Key_Return);
    w.Press("UpDown2", UpDown::Button::kUp, ups);
    QCOMPARE(w.form.Options().SpaceCount, count);
    QCOMPARE(int{w.Get<UpDown>("UpDown2")->Position()}, count);
    QCOMPARE(edit->text(), shown);
  }

  // Page Up in Edit1 makes ten steps through UpDown2's own events, each
  // setting the count; Home goes back to 0.
  void SpaceCountByKeys() {
    Window w;
    auto* edit = w.Get<QLineEdit>("Edit1");
    QTest::keyClick(edit, Qt::Key_PageUp);
    QCOMPARE(w.form.Options().SpaceCount, 10);
    QTest::keyClick(edit, Qt::Key_End);
    QCOMPARE(w.form.Options().SpaceCount, 100);
    QTest::keyClick(edit, Qt::Key_Home);
    QCOMPARE(w.form.Options().SpaceCount, 0);
    QCOMPARE(edit->text(), QStringLiteral("0"));
  }

  // "process files" has the focus at the start and shows it: it is drawn
  // otherwise than without the focus.
  void StartUpFocusMark() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    auto* button = w.Get<QPushButton>("Button3");
    QCOMPARE(QApplication::focusWidget(), button);
    QImage focused = button->grab().toImage();
    w.Get<QWidget>("Edit1")->setFocus();
    QVERIFY(!button->hasFocus());
    QVERIFY(button->grab().toImage() != focused);
  }

  // A whole command appends to an existing result, in the dialog's order,
  // byte for byte what the CLI writes with the same settings, and says
  // nothing.
  void Listings_data() {
    QTest::addColumn<int>("marker_ups");
    QTest::addColumn<QString>("spaces");
    QTest::addColumn<bool>("clear_box");
    QTest::addColumn<QStringList>("cli_options");
    QTest::newRow("defaults") << 0 << "" << false << QStringList();
    QTest::newRow("marker A, 2 spaces")
        << 7 << "2" << false << QStringList{"--marker-code=65", "-s", "2"};
    QTest::newRow("leading whitespace kept")
        << 0 << "" << true << QStringList{"-k"};
  }

  void Listings() {
    QFETCH(int, marker_ups);
    QFETCH(QString, spaces);
    QFETCH(bool, clear_box);
    QFETCH(QStringList, cli_options);
    Sources sources;
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    w.Press("UpDown1", UpDown::Button::kUp, marker_ups);
    if (!spaces.isEmpty()) w.TypeSpaces(spaces);
    if (clear_box) w.Click("CheckBox1");

    QString result = sources.Path("result.txt");
    WriteFile(result, "kept\r\n");
    QStringList order{sources.c, sources.a, sources.b};
    ModalScript script({Choose({result}), Choose(order)});
    w.Click("Button3");

    QCOMPARE(script.answered(), 2u);
    QCOMPARE(script.unexpected(), QStringList());
    QCOMPARE(w.listed, 3);
    QByteArray expected =
        CliListing(cli_options, order, sources.Path("cli.txt"));
    QCOMPARE(ReadFile(result), "kept\r\n" + expected);
  }

  void CancelAtEachStep_data() {
    QTest::addColumn<bool>("at_save");
    QTest::newRow("save dialog") << true;
    QTest::newRow("open dialog") << false;
  }

  void CancelAtEachStep() {
    QFETCH(bool, at_save);
    Sources sources;
    Window w;
    QString result = sources.Path("chosen.txt");
    DialogSeen save;
    std::vector<ModalScript::Step> steps{Cancel(&save)};
    if (!at_save) steps.insert(steps.begin(), Choose({result}));
    ModalScript script(steps);
    w.Click("Button3");

    QCOMPARE(script.answered(), steps.size());
    QCOMPARE(script.unexpected(), QStringList());  // no open dialog after
    QCOMPARE(w.listed, 0);
    for (const QString& p : save.proposed) QVERIFY(!QFileInfo::exists(p));
    QCOMPARE(QDir(sources.dir.path()).entryList(QDir::Files),
             QStringList({"a.c", "b.c", "c.c"}));
  }

  // Within a run the dialogs come back as the last command left them.
  void DialogsRemember() {
    Sources sources;
    Window w;
    DialogSeen save1, open1, save2, open2;
    QString code = QStringLiteral("Code files (*.c *.cpp *.h)");
    QString all = QStringLiteral("All files (*)");
    {
      // A name without an extension gets .txt.
      ModalScript script({Choose({sources.Path("out")}, &save1),
                          Choose({sources.b, sources.a}, &open1, all)});
      w.Click("Button3");
      QCOMPARE(script.answered(), 2u);
    }
    QString result = sources.Path("out.txt");
    QByteArray first = ReadFile(result);
    QVERIFY(first.indexOf(sources.b.toLatin1()) <
            first.indexOf(sources.a.toLatin1()));
    {
      ModalScript script({Choose({result}, &save2), Cancel(&open2)});
      w.Click("Button3");
      QCOMPARE(script.answered(), 2u);
      QCOMPARE(script.unexpected(), QStringList());
    }
    QCOMPARE(ReadFile(result), first);

    QCOMPARE(save1.title, QStringLiteral("Where to save result"));
    QCOMPARE(save1.accept, QFileDialog::AcceptSave);
    QCOMPARE(save1.mode, QFileDialog::AnyFile);
    QVERIFY(!save1.confirms_overwrite);
    QCOMPARE(save1.suffix, QStringLiteral("txt"));
    QCOMPARE(save1.proposed.size(), 1);
    QCOMPARE(QFileInfo(save1.proposed.first()).fileName(),
             QStringLiteral("result.txt"));
    QCOMPARE(open1.title, QStringLiteral("Shoose source code files"));
    QCOMPARE(open1.mode, QFileDialog::ExistingFiles);
    QCOMPARE(open1.filters, QStringList({code, all}));
    QCOMPARE(open1.filter, code);
    QCOMPARE(save1.check_boxes, QStringList());
    QCOMPARE(open1.check_boxes, QStringList{"[x] Open as read-only"});
    QCOMPARE(open2.check_boxes, QStringList{"[x] Open as read-only"});
    for (const QString& p : open1.proposed) QVERIFY(!QFileInfo(p).isFile());

    QCOMPARE(save2.proposed, QStringList{result});
    QCOMPARE(open2.proposed, QStringList{sources.b});
    QCOMPARE(open2.filter, all);
  }

  // After the batch, one box tells what failed and why; the other sources
  // are listed all the same. A result error is told once.
  void FailureMessage_data() {
    QTest::addColumn<bool>("bad_result");
    QTest::addColumn<int>("listings");
    QTest::newRow("a source that is the result") << false << 2;
    QTest::newRow("a result that cannot be written") << true << 0;
  }

  void FailureMessage() {
    QFETCH(bool, bad_result);
    QFETCH(int, listings);
    Sources sources;
    // Every write to /dev/full fails, even root's.
    QString result = sources.Path("r.txt");
    if (bad_result)
      QVERIFY(QFile::link(QStringLiteral("/dev/full"), result));
    else
      WriteFile(result, "");
    QStringList chosen{sources.a, sources.b};
    if (!bad_result) chosen.insert(1, result);
    Window w;
    BoxSeen box;
    ModalScript script({Choose({result}), Choose(chosen), Read(&box)});
    w.Click("Button3");

    QCOMPARE(script.answered(), 3u);
    QCOMPARE(script.unexpected(), QStringList());
    QCOMPARE(w.listed, chosen.size());
    QCOMPARE(box.title, QStringLiteral("Nestmark"));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QVERIFY(box.ok_button);
    QStringList lines = box.plain.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), QStringLiteral("Not every listing was written:"));
    QVERIFY2(lines.last().startsWith(result + ": "), qPrintable(box.plain));
    if (bad_result) {
      QCOMPARE(box.buttons, 2);  // OK and the details
      for (const QString& s : chosen)
        QVERIFY2(box.details.contains(s + ": not written: " + result + ": "),
                 qPrintable(box.details));
    } else {
      QCOMPARE(box.buttons, 1);
      QCOMPARE(box.details, QString());
      QCOMPARE(ReadFile(result).count("BEGIN OF FILE"), listings);
    }
  }

  // A name typed into the source dialog pops up its completion list; Enter
  // lists the file, and the list goes with the dialog, so that the next
  // click reaches the window.
  void CompletionListGoesWithTheDialog() {
    Sources sources;
    Window w;
    QString result = sources.Path("r.txt");
    bool popped = false;
    int size_column = 0;
    ModalScript script(
        {Choose({result}), [&](QWidget* window) {
           auto* dialog = qobject_cast<QFileDialog*>(window);
           if (!dialog) return window->close(), void();
           dialog->setDirectory(sources.dir.path());
           dialog->setViewMode(QFileDialog::Detail);
           auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
           size_column = tree ? tree->header()->sectionSize(1) : 0;
           auto* edit =
               dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
           dialog->activateWindow();
           (void)QTest::qWaitForWindowActive(dialog);
           edit->setFocus();
           // The folder's names arrive from another thread.
           QTest::qWait(300);
           QTest::keyClicks(edit, QStringLiteral("a"));
           popped = QTest::qWaitFor(
               [] { return QApplication::activePopupWidget() != nullptr; },
               3000);
           QTest::keyClicks(edit, QStringLiteral(".c"));
           QTest::keyClick(QApplication::activePopupWidget()
                               ? QApplication::activePopupWidget()
                               : static_cast<QWidget*>(edit),
                           Qt::Key_Return);
           if (dialog->isVisible()) QTest::keyClick(edit, Qt::Key_Return);
         }});
    w.Click("Button3");
    QCOMPARE(script.answered(), 2u);
    QCOMPARE(script.unexpected(), QStringList());
    QVERIFY(popped);
    QCOMPARE(w.listed, 1);
    QVERIFY(QTest::qWaitFor(
        [] { return QApplication::activePopupWidget() == nullptr; }, 1000));
    const QFontMetrics metrics(w.form.font());
    QVERIFY2(size_column >= metrics.horizontalAdvance("1023 bytes"),
             qPrintable(QString::number(size_column)));
  }

  // Past a file size limit the window lives on: the result's error is told
  // once, and the listings before the one that hit the limit are whole.
  void FileSizeLimit() {
    Sources sources;
    QString big = sources.Path("big.c");
    WriteFile(big, QByteArray("int f(void) { return 0; }\n").repeated(400));
    QString result = sources.Path("r.txt");
    const QByteArray whole =
        CliListing({}, {sources.a, sources.b}, sources.Path("cli.txt"));
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(whole.size() + 1000);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &low) == 0);
    Window w;
    BoxSeen box;
    ModalScript script({Choose({result}),
                        Choose({sources.a, sources.b, big, sources.c}),
                        Read(&box)});
    w.Click("Button3");
    QVERIFY(setrlimit(RLIMIT_FSIZE, &saved) == 0);

    QCOMPARE(script.answered(), 3u);
    QStringList lines = box.plain.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.last(), result + ": File too large");
    QVERIFY(ReadFile(result).startsWith(whole));
  }

  // Many failures: the box stays on the screen, names about ten sources and
  // how many more, every line whole; its details hold the full list.
  void LongFailureList_data() {
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<int>("unwritten");
    QTest::addColumn<int>("name_length");
    QTest::addColumn<QStringList>("shown");  // after the heading
    QTest::newRow("80 unreadable sources")
        << 80 << 0 << 40
        << QStringList{"s00", "s01", "s02", "s03", "s04",        "s05",
                       "s06", "s07", "s08", "s09", "and 70 more"};
    QTest::newRow("80 listings not written")
        << 0 << 80 << 40 << QStringList{"result"};
    QTest::newRow("both") << 3 << 77 << 40
                          << QStringList{"result", "s00", "s01", "s02"};
    QTest::newRow("a name wider than the screen")
        << 1 << 0 << 250 << QStringList{"s00"};
  }

  void LongFailureList() {
    QFETCH(int, unreadable);
    QFETCH(int, unwritten);
    QFETCH(int, name_length);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    QStringList chosen;
    for (int i = 0; i < unreadable + unwritten; ++i) {
      QString name = QStringLiteral("s%1-").arg(i, 2, 10, QLatin1Char('0'));
      name += QString(name_length - name.size() - 2, QLatin1Char('x')) + ".c";
      chosen << dir.filePath(name);
      WriteFile(chosen.last(), "");
    }
    const std::string result = "/out/result.txt";
    TForm1 form(nullptr, [&](const ListingSource& source, const std::string&) {
      FileOutcome outcome;
      outcome.source = source.path;
      int i = QFileInfo(QString::fromStdString(source.path))
                  .fileName()
                  .mid(1, 2)
                  .toInt();
      if (i < unreadable)
        outcome.source_error = source.path + ": Permission denied";
      else
        outcome.result_error = result + ": No space left on device";
      return outcome;
    });
    form.SetProgressDelay(std::chrono::milliseconds(-1));
    form.show();
    BoxSeen box;
    ModalScript script(
        {Choose({dir.filePath("r.txt")}), Choose(chosen), Read(&box)});
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Button3")),
                      Qt::LeftButton);
    QCOMPARE(script.answered(), 3u);

    QVERIFY(box.on_screen);
    QStringList lines = box.plain.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.takeFirst(),
             QStringLiteral("Not every listing was written:"));
    QCOMPARE(lines.size(), shown.size());
    QCOMPARE(box.visual_lines, 1 + lines.size());  // no line broken
    for (int i = 0; i < lines.size(); ++i) {
      const QString& line = lines[i];
      if (shown[i] == "result")
        QCOMPARE(line,
                 QString::fromStdString(result) + ": No space left on device");
      else if (shown[i].startsWith("and"))
        QCOMPARE(line, shown[i]);
      else if (name_length < 100)
        QCOMPARE(line, chosen[shown[i].mid(1).toInt()] + ": Permission denied");
      else
        QVERIFY2(line.contains(QChar(0x2026)), qPrintable(line));  // elided
    }
    QStringList details = box.details.split(QLatin1Char('\n'));
    if (unwritten + unreadable > 1 || name_length >= 100) {
      QCOMPARE(details.size(), unreadable + unwritten);
      QCOMPARE(details.first(), unreadable
                                    ? chosen.first() + ": Permission denied"
                                    : chosen.first() + ": not written: " +
                                          QString::fromStdString(result) +
                                          ": No space left on device");
    }
  }

  // A result that cannot be opened for appending is told right after the
  // save dialog; no source is asked for, and nothing is made.
  void UnwritableResult_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << "gone/r.txt"
                                    << "No such file or directory";
    QTest::newRow("a file for a folder") << "a.c/r.txt"
                                         << "Not a directory";
  }

  void UnwritableResult() {
    QFETCH(QString, where);
    QFETCH(QString, reason);
    Sources sources;
    Window w;
    QString result = sources.dir.filePath(where);
    BoxSeen box;
    ModalScript script({Type(result), Read(&box)});
    w.Click("Button3");
    QCOMPARE(script.answered(), 2u);
    QCOMPARE(script.unexpected(), QStringList());  // no open dialog
    QCOMPARE(w.listed, 0);
    QVERIFY2(box.plain.contains(result + ": " + reason), qPrintable(box.plain));
    QCOMPARE(box.buttons, 1);
    QCOMPARE(QDir(sources.dir.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"a.c", "b.c", "c.c"}));
  }

  // A long batch: the progress box (file n of m, its name) with Cancel,
  // which stops after the listing being made; the box stays, saying so,
  // until that listing is whole. Escape and the close box do as Cancel.
  void ProgressAndCancel_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("close box") << "close box";
  }

  void ProgressAndCancel() {
    QFETCH(QString, how);
    Sources sources;
    Gate gate;
    TForm1 form(nullptr, gate.Lister());
    gate.form = &form;
    form.SetProgressDelay(std::chrono::milliseconds(0));
    form.show();
    QString result = sources.Path("result.txt");
    QString count, path, stopping;
    Qt::CursorShape cursor = Qt::ArrowCursor, stopping_cursor = cursor;
    bool stays = false, cancel_off = false;
    ModalScript script(
        {Choose({result}), Choose({sources.a, sources.b, sources.c}),
         [&](QWidget* box) {
           gate.WaitUntilEntered();
           auto* counter = box->findChild<QLabel*>(QStringLiteral("count"));
           count = counter->text();
           path = box->findChild<QLabel*>(QStringLiteral("path"))->text();
           cursor = QApplication::overrideCursor()->shape();
           QPushButton* cancel = box->findChild<QDialogButtonBox*>()->button(
               QDialogButtonBox::Cancel);
           if (how == "Cancel") QTest::mouseClick(cancel, Qt::LeftButton);
           if (how == "Escape") QTest::keyClick(box, Qt::Key_Escape);
           if (how == "close box") box->close();
           // The listing is still being made.
           stays = box->isVisible();
           stopping = counter->text();
           cancel_off = !cancel->isEnabled();
           stopping_cursor = QApplication::overrideCursor()->shape();
           gate.Open();
         }});
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Button3")),
                      Qt::LeftButton);

    QCOMPARE(script.answered(), 3u);
    QCOMPARE(script.unexpected(), QStringList());
    QCOMPARE(count, QStringLiteral("Listing file 1 of 3"));
    QCOMPARE(path, sources.a);
    QCOMPARE(cursor, Qt::BusyCursor);
    QVERIFY(stays);
    QCOMPARE(stopping, QStringLiteral("Stopping after file 1 of 3"));
    QVERIFY(cancel_off);
    QCOMPARE(stopping_cursor, Qt::WaitCursor);
    // Gone with the batch.
    QCOMPARE(form.findChild<QDialog*>(QStringLiteral("ProgressBox")), nullptr);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(gate.entered.load(), 1);
    QCOMPARE(ReadFile(result),
             CliListing({}, {sources.a}, sources.Path("cli.txt")));
  }

  // During a batch the cursor is busy at once; a click or a key on the
  // window is dropped, not acted on afterwards; closing the window waits
  // for the listing being made.
  void TheWindowDuringABatch() {
    Sources sources;
    Gate gate;
    TForm1 form(nullptr, gate.Lister());
    gate.form = &form;
    form.SetProgressDelay(std::chrono::milliseconds(-1));
    form.show();
    QString result = sources.Path("result.txt");
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QTimer meanwhile;  // acts once the first listing is under way
    connect(&meanwhile, &QTimer::timeout, [&] {
      if (gate.entered == 0) return;
      meanwhile.stop();
      cursor = QApplication::overrideCursor()->shape();
      QTest::mouseClick(form.findChild<UpDown*>(QStringLiteral("UpDown1")),
                        Qt::LeftButton, {}, QPoint(7, 4));
      QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("Edit1")),
                      Qt::Key_PageUp);
      form.close();
      gate.Open();
    });
    meanwhile.start(1);
    ModalScript script(
        {Choose({result}), Choose({sources.a, sources.b, sources.c})});
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Button3")),
                      Qt::LeftButton);

    QCOMPARE(script.unexpected(), QStringList());
    QCOMPARE(cursor, Qt::WaitCursor);
    QCOMPARE(
        int{form.findChild<UpDown*>(QStringLiteral("UpDown1"))->Position()},
        58);
    QCOMPARE(form.Options().MarkerChar, ':');
    QCOMPARE(form.Options().SpaceCount, 0);
    QVERIFY(!form.isVisible());
    QCOMPARE(gate.entered.load(), 1);
    QCOMPARE(ReadFile(result),
             CliListing({}, {sources.a}, sources.Path("cli.txt")));
  }

  // The desktop's close box while the progress box is up: the batch stops
  // after the listing being made, which the result holds whole, and the
  // window closes.
  void CloseWhileTheProgressBoxIsUp() {
    Sources sources;
    Gate gate;
    TForm1 form(nullptr, gate.Lister());
    gate.form = &form;
    form.SetProgressDelay(std::chrono::milliseconds(0));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DesktopClose desktop(&form);
    QString result = sources.Path("result.txt");
    ModalScript script(
        {Choose({result}), Choose({sources.a, sources.b, sources.c}),
         [&](QWidget* box) {
           struct Opened {
             Gate& gate;
             ~Opened() { gate.Open(); }
           } opened{gate};
           gate.WaitUntilEntered();
           desktop.Request();
           // The batch got the close; the box stays for the listing.
           QTRY_COMPARE(
               box->findChild<QLabel*>(QStringLiteral("count"))->text(),
               QStringLiteral("Stopping after file 1 of 3"));
           QVERIFY(box->isVisible());
         }});
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Button3")),
                      Qt::LeftButton);

    QCOMPARE(script.answered(), 3u);
    QCOMPARE(script.unexpected(), QStringList());
    QVERIFY(!form.isVisible());
    QCOMPARE(gate.entered.load(), 1);
    QCOMPARE(ReadFile(result),
             CliListing({}, {sources.a}, sources.Path("cli.txt")));
  }

  // A FIFO that nobody writes to is waited on, as nestmark-cli waits for
  // its writer, but Cancel or the close box ends the wait at once: the
  // batch's thread ends, neither the FIFO nor what follows is listed, and
  // the listing before it is whole.
  void FifoWithNoWriter_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
  }

  void FifoWithNoWriter() {
    QFETCH(bool, close);
    Sources sources;
    LonelyFifo fifo(sources.Path("fifo.c"));
    QVERIFY(!fifo.path.isEmpty());
    Window w;
    w.form.SetProgressDelay(std::chrono::milliseconds(0));
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    DesktopClose desktop(&w.form);
    QString result = sources.Path("result.txt");
    ModalScript script(
        {Choose({result}), Choose({sources.a, fifo.path, sources.c}),
         [&](QWidget* box) {
           QTRY_COMPARE(
               box->findChild<QLabel*>(QStringLiteral("count"))->text(),
               QStringLiteral("Listing file 2 of 3"));
           if (close)
             desktop.Request();
           else
             QTest::mouseClick(box->findChild<QDialogButtonBox*>()->button(
                                   QDialogButtonBox::Cancel),
                               Qt::LeftButton);
           QTRY_COMPARE(  // the batch got it
               box->findChild<QLabel*>(QStringLiteral("count"))->text(),
               QStringLiteral("Stopping after file 2 of 3"));
         }});
    w.Click("Button3");  // back once the batch's thread has ended

    QCOMPARE(script.answered(), 3u);
    QCOMPARE(script.unexpected(), QStringList());
    QVERIFY(!fifo.writer_came);
    QCOMPARE(w.form.isVisible(), !close);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(w.listed, 1);
    QCOMPARE(ReadFile(result),
             CliListing({}, {sources.a}, sources.Path("cli.txt")));
  }

  // A FIFO whose writer stops halfway: the close box does not wait for the
  // rest, which may never come. The program ends at once, between two
  // writes, so the listing before is whole and the FIFO's ends with its
  // last whole line. The window runs in a program of its own, this test
  // again, since its end is the program's.
  void CloseWhileAFifoStalls() {
    const QString child = qEnvironmentVariable("NESTMARK_TEST_STALLED_FIFO");
    if (!child.isEmpty()) return StalledFifoWindow(child);
    Sources sources;
    const QString fifo = sources.Path("fifo.c");
    const QByteArray fifo_bytes = QFile::encodeName(fifo);
    QCOMPARE(mkfifo(fifo_bytes.constData(), 0600), 0);
    // The writer stays all along (reading and writing: the open cannot
    // wait), and the FIFO holds the first two lines.
    int writer = open(fifo_bytes.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(writer >= 0);
    const QByteArray part = "int f() {\n  go();\n";
    QCOMPARE(write(writer, part.constData(), part.size()), part.size());

    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NESTMARK_TEST_STALLED_FIFO"),
               sources.dir.path());
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                  QStringLiteral("CloseWhileAFifoStalls")});
    const bool ended = window.waitForFinished(20000);
    close(writer);  // lets a window that outlived its close go on
    if (!ended) {
      window.kill();
      window.waitForFinished();
    }
    const QByteArray said = window.readAll();
    QVERIFY2(ended, said.constData());
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QVERIFY2(window.exitCode() == 0, said.constData());

    const QByteArray whole =
        CliListing({}, {sources.a}, sources.Path("cli.txt"));
    const QByteArray listing = ReadFile(sources.Path("result.txt"));
    QVERIFY(listing.startsWith(whole));
    const QByteArray rest = listing.mid(whole.size());
    QVERIFY2(rest.contains("BEGIN OF FILE  " + fifo_bytes + "\r\n"),
             rest.constData());
    QVERIFY2(rest.endsWith("\r\n1:{\r\n1:go();\r\n"), rest.constData());
  }

  // Memory running out in the middle of a batch: the exception box, the
  // rest of the batch dropped, and the window still at work.
  void ExceptionInACommand() {
    Sources sources;
    int calls = 0;
    TForm1 form(nullptr, [&](const ListingSource&, const std::string&) {
      if (++calls == 2) throw std::bad_alloc();
      return FileOutcome{};
    });
    form.SetProgressDelay(std::chrono::milliseconds(-1));
    form.show();
    BoxSeen failure, about;
    ModalScript script({Choose({sources.Path("r.txt")}),
                        Choose({sources.a, sources.b, sources.c}),
                        Read(&failure), Read(&about)});
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Button3")),
                      Qt::LeftButton);
    QCOMPARE(calls, 2);
    QCOMPARE(failure.title, QStringLiteral("Nestmark"));
    QCOMPARE(failure.text, QStringLiteral("std::bad_alloc"));
    QCOMPARE(failure.icon, QMessageBox::Critical);
    QCOMPARE(failure.buttons, 1);

    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Label4")),
                      Qt::LeftButton);
    QVERIFY(about.seen);
    QCOMPARE(script.unexpected(), QStringList());
  }

  // Every dialog stands wholly on the screen, title bar and frame included,
  // and a message box in its middle, whether the window stands at its own
  // place or in a corner.
  void DialogsOnTheScreen_data() {
    QTest::addColumn<bool>("in_the_corner");
    QTest::newRow("the window's place") << false;
    QTest::newRow("the window in the top left corner") << true;
  }

  void DialogsOnTheScreen() {
    QFETCH(bool, in_the_corner);
    Sources sources;
    Gate gate;
    TForm1 form(nullptr, gate.Lister());
    gate.form = &form;
    form.SetProgressDelay(std::chrono::milliseconds(0));
    if (in_the_corner) form.move(form.screen()->availableGeometry().topLeft());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogSeen save, open;
    PlaceSeen progress;
    BoxSeen about;
    ModalScript script({Choose({sources.Path("r.txt")}, &save),
                        Choose({sources.a}, &open),
                        [&](QWidget* box) {
                          progress = WaitForPlace(box, false, true);
                          gate.Open();
                        },
                        Read(&about)});
    auto* button3 = form.findChild<QWidget*>(QStringLiteral("Button3"));
    QTest::mouseClick(button3, Qt::LeftButton);
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Label4")),
                      Qt::LeftButton);

    QCOMPARE(script.answered(), 4u);
    QCOMPARE(script.unexpected(), QStringList());
    for (const PlaceSeen* seen : {&save.place, &open.place, &progress})
      QVERIFY2(seen->framed && seen->on_screen, qPrintable(seen->where));
    // The window's close box and Exit stay free during a batch, where the
    // screen has room beside the window.
    QVERIFY2(progress.clear || !progress.room, qPrintable(progress.where));
    QVERIFY2(about.place.framed && about.place.centred,
             qPrintable(about.place.where));
  }

  void About() {
    Window w;
    BoxSeen box;
    ModalScript script({Read(&box)});
    w.Click("Label4");
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Nestmark"));
    QCOMPARE(box.text, QString::fromUtf8(nestmark::kAuthorCredit));
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.buttons, 1);
    QVERIFY(box.ok_button);
    QVERIFY2(box.place.centred, qPrintable(box.place.where));
  }

 private:
  // CloseWhileAFifoStalls in the program of its own: lists a.c and the FIFO
  // in `dir`, and closes the window once the FIFO's two lines are listed.
  // The close ends the program; coming back from it is a failure.
  void StalledFifoWindow(const QString& dir) {
    cleanup();  // no folder left behind by the end
    const QString result = dir + QStringLiteral("/result.txt");
    TForm1 form;
    form.SetProgressDelay(std::chrono::milliseconds(0));
    form.show();
    DesktopClose desktop(&form);
    ModalScript script({Choose({result}),
                        Choose({dir + QStringLiteral("/a.c"),
                                dir + QStringLiteral("/fifo.c")}),
                        [&](QWidget*) {
                          QTRY_VERIFY_WITH_TIMEOUT(
                              ReadFile(result).endsWith("1:go();\r\n"), 10000);
                          desktop.Request();
                        }});
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Button3")),
                      Qt::LeftButton);
    QFAIL("the window's close did not end the program");
  }

  std::unique_ptr<QTemporaryDir> cwd_;
};

NESTMARK_UI_TEST_MAIN(TForm1Test)
#include "tform1_test.moc"
