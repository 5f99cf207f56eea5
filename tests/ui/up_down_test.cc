// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The up-down control on its own: steps, bounds, the order of its events,
// the keyboard in its box, the mouse wheel; and how the window shows a marker
// code.
#include "ui/up_down.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cstdlib>

#include "ui/code_page.h"
#include "ui_test_main.h"

using nestmark::ui::UpDown;

namespace {

// An up-down against the right edge of its box, as the window has them.
struct Pair {
  QWidget window;
  QLineEdit* box = new QLineEdit(&window);
  UpDown* arrows = new UpDown(&window);

  Pair(int16_t min, int16_t max, int16_t position) {
    box->setGeometry(0, 0, 25, 21);
    arrows->setGeometry(25, 0, 15, 21);
    arrows->SetRange(min, max);
    arrows->SetPosition(position);
    arrows->SetAssociate(box);
    window.show();
  }

  void Press(UpDown::Button button) {
    QPoint half = button == UpDown::Button::kUp ? QPoint(7, 4) : QPoint(7, 16);
    QTest::mouseClick(arrows, Qt::LeftButton, {}, half);
  }
};

}  // namespace

Q_DECLARE_METATYPE(UpDown::Button)

class UpDownTest : public QObject {
  Q_OBJECT

 private slots:
  void Steps_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("increment");
    QTest::addColumn<UpDown::Button>("button");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("clicks");
    auto up = UpDown::Button::kUp;
    auto down = UpDown::Button::kDown;
    QTest::newRow("up inside") << 1 << 225 << 58 << 1 << up << 7 << 65 << 7;
    QTest::newRow("down inside") << 1 << 225 << 58 << 1 << down << 3 << 55 << 3;
    QTest::newRow("up at max") << 1 << 225 << 225 << 1 << up << 2 << 225 << 0;
    QTest::newRow("down at min") << 1 << 225 << 1 << 1 << down << 2 << 1 << 0;
    QTest::newRow("onto the max and beyond")
        << 0 << 100 << 99 << 1 << up << 3 << 100 << 1;
    QTest::newRow("large step stops at the bound")
        << 0 << 100 << 98 << 5 << up << 1 << 100 << 1;
    QTest::newRow("16-bit top")
        << -32768 << 32767 << 32767 << 1 << up << 1 << 32767 << 0;
    QTest::newRow("16-bit bottom")
        << -32768 << 32767 << -32767 << 1 << down << 2 << -32768 << 1;
  }

  void Steps() {
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, start);
    QFETCH(int, increment);
    QFETCH(UpDown::Button, button);
    QFETCH(int, presses);
    QFETCH(int, position);
    QFETCH(int, clicks);
    Pair pair(static_cast<int16_t>(min), static_cast<int16_t>(max),
              static_cast<int16_t>(start));
    pair.arrows->SetIncrement(increment);
    QSignalSpy changing(pair.arrows, &UpDown::Changing);
    QSignalSpy click(pair.arrows, &UpDown::Click);

    for (int i = 0; i < presses; ++i) pair.Press(button);

    QCOMPARE(int{pair.arrows->Position()}, position);
    QCOMPARE(pair.box->text(), QString::number(position));
    QCOMPARE(click.count(), clicks);
    QCOMPARE(changing.count(), clicks);
    for (const QList<QVariant>& args : click)
      QCOMPARE(args.at(0).value<UpDown::Button>(), button);
  }

  // Changing comes before the move, Click after it, box already written.
  void EventOrder() {
    Pair pair(0, 100, 5);
    QStringList seen;
    connect(pair.arrows, &UpDown::Changing, [&](bool*) {
      seen << QStringLiteral("changing %1 %2")
                  .arg(pair.arrows->Position())
                  .arg(pair.box->text());
    });
    connect(pair.arrows, &UpDown::Click, [&](UpDown::Button) {
      seen << QStringLiteral("click %1 %2")
                  .arg(pair.arrows->Position())
                  .arg(pair.box->text());
    });
    pair.Press(UpDown::Button::kDown);
    QCOMPARE(seen, QStringList({"changing 5 5", "click 4 4"}));
  }

  void RefusedChange() {
    Pair pair(0, 100, 5);
    connect(pair.arrows, &UpDown::Changing,
            [](bool* allow_change) { *allow_change = false; });
    QSignalSpy click(pair.arrows, &UpDown::Click);
    pair.Press(UpDown::Button::kUp);
    QCOMPARE(int{pair.arrows->Position()}, 5);
    QCOMPARE(pair.box->text(), QStringLiteral("5"));
    QCOMPARE(click.count(), 0);
  }

  // Every key that steps goes through the same events as an arrow, one
  // Changing and one Click per step.
  void KeysInTheBox_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("clicks");
    QTest::newRow("up") << 10 << int{Qt::Key_Up} << 11 << 1;
    QTest::newRow("down") << 10 << int{Qt::Key_Down} << 9 << 1;
    QTest::newRow("page up") << 10 << int{Qt::Key_PageUp} << 20 << 10;
    QTest::newRow("page down") << 10 << int{Qt::Key_PageDown} << 0 << 10;
    QTest::newRow("page up near the top")
        << 97 << int{Qt::Key_PageUp} << 100 << 3;
    QTest::newRow("home") << 10 << int{Qt::Key_Home} << 0 << 10;
    QTest::newRow("end") << 10 << int{Qt::Key_End} << 100 << 90;
    QTest::newRow("end at the top") << 100 << int{Qt::Key_End} << 100 << 0;
    QTest::newRow("other keys are the box's")
        << 10 << int{Qt::Key_Left} << 10 << 0;
  }

  void KeysInTheBox() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, position);
    QFETCH(int, clicks);
    Pair pair(0, 100, static_cast<int16_t>(start));
    QSignalSpy changing(pair.arrows, &UpDown::Changing);
    QSignalSpy click(pair.arrows, &UpDown::Click);
    QTest::keyClick(pair.box, static_cast<Qt::Key>(key));
    QCOMPARE(int{pair.arrows->Position()}, position);
    QCOMPARE(pair.box->text(), QString::number(position));
    QCOMPARE(click.count(), clicks);
    QCOMPARE(changing.count(), clicks);
  }

  // The wheel over the arrows or over the box: a step a notch, finer turns
  // adding up.
  void Wheel_data() {
    QTest::addColumn<bool>("over_box");
    QTest::addColumn<QList<int>>("turns");
    QTest::addColumn<int>("position");
    QTest::newRow("a notch up over the arrows")
        << false << QList<int>{120} << 11;
    QTest::newRow("two notches down over the box")
        << true << QList<int>{-240} << 8;
    QTest::newRow("half notches add up")
        << false << QList<int>{60, 30, 30} << 11;
    QTest::newRow("back and forth") << true << QList<int>{60, -60, -120} << 9;
  }

  void Wheel() {
    QFETCH(bool, over_box);
    QFETCH(QList<int>, turns);
    QFETCH(int, position);
    Pair pair(0, 100, 10);
    QSignalSpy click(pair.arrows, &UpDown::Click);
    QWidget* target = over_box ? static_cast<QWidget*>(pair.box) : pair.arrows;
    for (int turn : turns) {
      QWheelEvent wheel(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), {},
                        QPoint(0, turn), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &wheel);
    }
    QCOMPARE(int{pair.arrows->Position()}, position);
    QCOMPARE(click.count(), std::abs(position - 10));
  }

  // A number typed into the box and not yet taken is where an arrow or a
  // key steps from, when it is whole and in range; else the position is.
  void StepFromTheBox_data() {
    QTest::addColumn<int>("min");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("by_key");
    QTest::addColumn<UpDown::Button>("button");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("clicks");
    auto up = UpDown::Button::kUp;
    auto down = UpDown::Button::kDown;
    QTest::newRow("typed, up") << 0 << "50" << false << up << 51 << 1;
    QTest::newRow("typed, down key") << 0 << "50" << true << down << 49 << 1;
    QTest::newRow("blanks around") << 0 << " 50 " << false << up << 51 << 1;
    QTest::newRow("the top, up") << 0 << "100" << false << up << 100 << 1;
    QTest::newRow("back to the position")
        << 0 << "7" << false << down << 6 << 0;
    QTest::newRow("negative range") << -10 << "-5" << true << up << -4 << 1;
    QTest::newRow("above the range") << 0 << "101" << false << up << 7 << 1;
    QTest::newRow("below the range") << 0 << "-5" << false << up << 7 << 1;
    QTest::newRow("plus sign") << 0 << "+50" << false << up << 7 << 1;
    QTest::newRow("letters") << 0 << "5x" << true << up << 7 << 1;
    QTest::newRow("empty") << 0 << "" << false << down << 5 << 1;
  }

  void StepFromTheBox() {
    QFETCH(int, min);
    QFETCH(QString, typed);
    QFETCH(bool, by_key);
    QFETCH(UpDown::Button, button);
    QFETCH(int, position);
    QFETCH(int, clicks);
    Pair pair(static_cast<int16_t>(min), 100, 6);
    pair.box->setText(typed);
    QSignalSpy click(pair.arrows, &UpDown::Click);
    if (by_key)
      QTest::keyClick(
          pair.box, button == UpDown::Button::kUp ? Qt::Key_Up : Qt::Key_Down);
    else
      pair.Press(button);
    QCOMPARE(int{pair.arrows->Position()}, position);
    QCOMPARE(pair.box->text(), QString::number(position));
    QCOMPARE(click.count(), clicks);
  }

  // Setting the position from code keeps it in range and fires nothing.
  void PositionFromCode() {
    Pair pair(0, 100, 0);
    QSignalSpy changing(pair.arrows, &UpDown::Changing);
    QSignalSpy click(pair.arrows, &UpDown::Click);
    pair.arrows->SetPosition(300);
    QCOMPARE(int{pair.arrows->Position()}, 100);
    QCOMPARE(pair.box->text(), QStringLiteral("100"));
    QCOMPARE(changing.count() + click.count(), 0);
  }

  void MarkerCharacters_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("colon") << 58 << QStringLiteral(":");
    QTest::newRow("A") << 65 << QStringLiteral("A");
    QTest::newRow("control code") << 1 << QStringLiteral("\x01");
    QTest::newRow("euro sign") << 128 << QStringLiteral("\u20ac");
    QTest::newRow("top of the range") << 225 << QStringLiteral("\u00e1");
  }

  void MarkerCharacters() {
    QFETCH(int, code);
    QFETCH(QString, shown);
    QCOMPARE(nestmark::ui::CharFromCode(static_cast<unsigned char>(code)),
             shown);
  }
};

NESTMARK_UI_TEST_MAIN(UpDownTest)
#include "up_down_test.moc"
