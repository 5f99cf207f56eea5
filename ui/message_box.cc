// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

#include "ui/screen_place.h"

namespace nestmark::ui {

namespace {

constexpr int kBoxMargin = 80;

// Without a parent, Qt puts a box above the screen's middle by a guess at
// a frame; this one stands in the middle, frame and all.
class CentredBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    PlaceOnScreen(this, Placement::kCentred);
  }
};

void Show(QMessageBox::Icon icon, const QString& text) {
  // No parent: the box is centred on the screen, not on the window.
  CentredBox box(icon, QCoreApplication::applicationName(), text,
                 QMessageBox::Ok);
  box.exec();
}

}  // namespace

void ShowMessage(const QString& text) { Show(QMessageBox::NoIcon, text); }

void ShowReport(const QString& heading, const QStringList& lines,
                const QString& details) {
  CentredBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), {},
                 QMessageBox::Ok);
  // A message box wider than this would wrap its text anywhere, paths too;
  // the margin leaves room for the box's own frame and spacing.
  const QRect screen = box.screen()->availableGeometry();
  const int widest =
      (screen.width() <= 1024 ? screen.width()
                              : std::min(screen.width() - 480, 1000)) -
      kBoxMargin;
  const QFontMetrics metrics(box.font());
  QString text = QStringLiteral("<p>%1</p><p style=\"white-space:pre\">")
                     .arg(heading.toHtmlEscaped());
  QStringList shown;
  bool elided = false;
  for (const QString& line : lines) {
    shown << metrics.elidedText(line, Qt::ElideMiddle, widest);
    elided |= shown.last() != line;
    shown.last() = shown.last().toHtmlEscaped();
  }
  text += shown.join(QStringLiteral("<br>"));
  text += QStringLiteral("</p>");
  box.setTextFormat(Qt::RichText);
  box.setText(text);
  if (!details.isEmpty())
    box.setDetailedText(details);
  else if (elided)
    box.setDetailedText(lines.join(QLatin1Char('\n')));
  box.exec();
}

void ShowExceptionBox(const QString& message) {
  Show(QMessageBox::Critical, message);
}

}  // namespace nestmark::ui
