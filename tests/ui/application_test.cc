// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The application object: the loop ends with the main window and returns 0,
// and an exception from start-up or from a handler is shown, not fatal.
#include "ui/application.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <new>
#include <stdexcept>

#include "modal_script.h"
#include "ui/tform1.h"
#include "ui_test_main.h"

using nestmark::ui::Application;
using nestmark::ui::TForm1;
using namespace nestmark::ui::testing;

namespace {

Application& App() { return *static_cast<Application*>(qApp); }

}  // namespace

class ApplicationTest : public QObject {
  Q_OBJECT

 private slots:
  void TitleAndVersion() {
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Nestmark"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.0"));
  }

  // Both ways out end the loop at once, with status 0 and no question.
  void EndsWithTheWindow_data() {
    QTest::addColumn<bool>("by_button");
    QTest::newRow("Exit") << true;
    QTest::newRow("close box") << false;
  }

  void EndsWithTheWindow() {
    QFETCH(bool, by_button);
    ModalScript script({});
    int status = App().Run([&] {
      auto form = std::make_unique<TForm1>();
      TForm1* window = form.get();
      QTimer::singleShot(0, window, [=] {
        if (by_button)
          QTest::mouseClick(
              window->findChild<QPushButton*>(QStringLiteral("Button1")),
              Qt::LeftButton);
        else
          window->close();
      });
      return form;
    });
    QCOMPARE(status, 0);
    QCOMPARE(script.unexpected(), QStringList());
  }

  void StartUpFailure() {
    BoxSeen box;
    ModalScript script({Read(&box)});
    int status = App().Run([]() -> std::unique_ptr<QWidget> {
      throw std::runtime_error("no window today");
    });
    QCOMPARE(status, 0);
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Nestmark"));
    QCOMPARE(box.text, QStringLiteral("no window today"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);
    QVERIFY(box.ok_button);
  }

  // A handler that throws: the box, then the program goes on as before.
  void HandlerFailure() {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("go"), &window);
    int runs = 0;
    connect(button, &QPushButton::clicked, [&] {
      if (++runs == 1) throw std::bad_alloc();
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    BoxSeen box;
    ModalScript script({Read(&box)});
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Nestmark"));
    QCOMPARE(box.text, QStringLiteral("std::bad_alloc"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, 1);

    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(runs, 2);
    QCOMPARE(script.unexpected(), QStringList());
  }
};

NESTMARK_UI_TEST_MAIN(ApplicationTest)
#include "application_test.moc"
