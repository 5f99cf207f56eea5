// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The window on a screen of some DPI setting (the offscreen screen's logical
// DPI, given in its configuration file): its pixel geometry and place stay
// as drawn for 96 pixels per inch, and its text is drawn whole. Only an
// explicit QT_SCALE_FACTOR makes it larger, at the same place on the screen.
#include "ui/desktop_settings.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cstdlib>

#include "ui/tform1.h"
#include "ui/window_font.h"
#include "ui_test_main.h"

using nestmark::ui::TForm1;

class DesktopSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void WindowKeepsItsPixels() {
    const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.devicePixelRatioF(), scale);
    // Its place is in screen pixels, to a scaled pixel; scaled too large to
    // stand there whole, it stands on the screen all the same.
    QVERIFY(form.screen()->availableGeometry().contains(form.frameGeometry()));
    const QPoint place = form.pos() * scale;
    if (scale <= 2)
      QVERIFY2(
          std::abs(place.x() - 335) <= scale / 2 &&
              std::abs(place.y() - 106) <= scale / 2,
          qPrintable(QStringLiteral("%1,%2").arg(place.x()).arg(place.y())));
    QCOMPARE(form.size(), QSize(152, 139));
    QCOMPARE(form.grab().size(), QSize(152, 139) * scale);
    auto* button = form.findChild<QWidget*>(QStringLiteral("Button3"));
    QCOMPARE(button->geometry(), QRect(8, 88, 73, 25));
    QCOMPARE(form.font().pixelSize(), 11);

    // The style draws its parts at their 96-dpi size: each text keeps the
    // room it was given beside a check box's box or within a button.
    auto* check = form.findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
      QStyleOptionButton option;
      option.initFrom(b);
      option.text = b->text();
      QRect room =
          b->style()->subElementRect(b == check ? QStyle::SE_CheckBoxContents
                                                : QStyle::SE_PushButtonContents,
                                     &option, b);
      QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) <= room.width(),
               qPrintable(b->text()));
    }
  }

  // The bitmap family is drawn at its own pixels only; scaled, the window
  // takes a scalable family instead.
  void FontDrawnWhole_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("unscaled") << 1.0;
    QTest::newRow("a quarter larger") << 1.25;
    QTest::newRow("twice") << 2.0;
  }

  void FontDrawnWhole() {
    QFETCH(qreal, ratio);
    QFontInfo info(nestmark::ui::WindowFont(ratio));
    if (qFuzzyCompare(ratio, 1.0))
      QCOMPARE(info.family(), QStringLiteral("MS Sans Serif"));
    else
      QVERIFY2(QFontDatabase::isSmoothlyScalable(info.family()),
               qPrintable(info.family()));
  }
};

NESTMARK_UI_TEST_MAIN(DesktopSettingsTest)
#include "desktop_settings_test.moc"
