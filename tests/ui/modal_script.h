// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Answers the modal windows that come up while a test clicks, and the
// dialogs shown beside the window (the progress box), one step per window
// in the order they appear. A window beyond the steps is noted and closed,
// so that a test never hangs on a box it did not expect. A window that stays
// up after its step (the progress box once it stops) is not taken again
// until it has gone.
#pragma once

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace nestmark::ui::testing {

class ModalScript {
 public:
  // Gets the window that came up; closes or hides it, or leaves it to go
  // by itself.
  using Step = std::function<void(QWidget*)>;

  explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);  // runs inside the modal windows' own loops
  }

  size_t answered() const { return next_; }
  const QStringList& unexpected() const { return unexpected_; }

 private:
  bool Answered(QWidget* window) const {
    for (const QPointer<QWidget>& w : answered_)
      if (w == window) return true;
    return false;
  }

  QWidget* Shown() const {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && !Answered(modal)) return modal;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && qobject_cast<QDialog*>(window) &&
          !Answered(window))
        return window;
    return nullptr;
  }

  void Poll() {
    answered_.removeIf(
        [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); });
    QWidget* window = Shown();
    if (!window || !window->isVisible()) return;
    QPointer<QWidget> taken = window;
    if (next_ < steps_.size()) {
      steps_[next_++](window);
    } else {
      QString seen = window->windowTitle();
      if (auto* box = qobject_cast<QMessageBox*>(window))
        seen += QStringLiteral(": ") + box->text();
      unexpected_ << seen;
      if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
      else
        window->close();
    }
    if (taken && taken->isVisible()) answered_ << taken;
  }

  std::vector<Step> steps_;
  QList<QPointer<QWidget>> answered_;
  size_t next_ = 0;
  QStringList unexpected_;
  QTimer timer_;
};

// Where a window stood once up and, under a window manager, framed.
struct PlaceSeen {
  bool framed = false;     // the frame was known (there is none without one)
  bool on_screen = false;  // the frame lay wholly on the screen's free area
  bool centred = false;    // its middle lay within a pixel of the area's
  bool clear = false;      // it covered no part of its parent's frame
  bool room = false;       // the screen had room for it beside its parent
  QString where;           // the frame and the area, for a failure's message
};

// Waits until `window` is shown and, when the test runs under a window
// manager, framed, and until it lies on the screen (and, with `centre`, in
// its middle), for a few seconds at most: a window manager may move a
// dialog as it frames it, and the program puts it right again.
inline PlaceSeen WaitForPlace(QWidget* window, bool centre,
                              bool clear = false) {
  PlaceSeen seen;
  const bool managed = qEnvironmentVariableIsSet("NESTMARK_TEST_WM");
  auto look = [&] {
    // As the window system tells it now.
    const QRect frame = window->windowHandle()->frameGeometry();
    const QRect area = window->screen()->availableGeometry();
    const QPoint off = frame.center() - area.center();
    const QWidget* parent = window->parentWidget();
    const QRect parent_frame =
        parent ? parent->window()->windowHandle()->frameGeometry() : QRect();
    seen.framed = !managed || frame != window->geometry();
    seen.on_screen = area.contains(frame);
    seen.centred = std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
    seen.clear = !frame.intersects(parent_frame);
    seen.room = area.bottom() - parent_frame.bottom() >= frame.height() ||
                parent_frame.top() - area.top() >= frame.height() ||
                area.right() - parent_frame.right() >= frame.width() ||
                parent_frame.left() - area.left() >= frame.width();
    seen.where.clear();
    QDebug(&seen.where) << frame << "on" << area << "beside" << parent_frame;
    return seen.framed && seen.on_screen && (seen.centred || !centre) &&
           (seen.clear || !seen.room || !clear);
  };
  if (QTest::qWaitForWindowExposed(window)) (void)QTest::qWaitFor(look, 5000);
  look();
  return seen;
}

// How a file dialog stood when it came up.
struct DialogSeen {
  QString title;
  QStringList proposed;  // what accepting it as it stood would give
  QString filter;
  QStringList filters;
  QString suffix;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
  QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
  bool confirms_overwrite = true;
  QStringList check_boxes;  // those shown, each "[x] text" when ticked
  PlaceSeen place;
};

inline void Record(QFileDialog* dialog, DialogSeen* seen) {
  if (!seen) return;
  seen->place = WaitForPlace(dialog, false);
  seen->title = dialog->windowTitle();
  seen->proposed = dialog->selectedFiles();
  seen->filter = dialog->selectedNameFilter();
  seen->filters = dialog->nameFilters();
  seen->suffix = dialog->defaultSuffix();
  seen->mode = dialog->fileMode();
  seen->accept = dialog->acceptMode();
  seen->confirms_overwrite =
      !dialog->testOption(QFileDialog::DontConfirmOverwrite);
  seen->check_boxes.clear();
  for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
    if (box->isVisibleTo(dialog))
      seen->check_boxes << (box->isChecked() ? QStringLiteral("[x] ")
                                             : QStringLiteral("[ ] ")) +
                               box->text();
}

// Types `paths` (all in one folder) into a file dialog and confirms it,
// after choosing `filter` when one is given.
inline ModalScript::Step Choose(QStringList paths, DialogSeen* seen = nullptr,
                                QString filter = {}) {
  return [=](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) return window->close(), void();
    Record(dialog, seen);
    if (!filter.isEmpty()) dialog->selectNameFilter(filter);
    dialog->setDirectory(QFileInfo(paths.first()).absolutePath());
    QStringList names;
    for (const QString& p : paths) names << QFileInfo(p).fileName();
    QString typed = names.size() == 1
                        ? names.first()
                        : QLatin1Char('"') +
                              names.join(QStringLiteral("\" \"")) +
                              QLatin1Char('"');
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(typed);
    static_cast<QDialog*>(dialog)->accept();  // checks the names first
  };
}

// Cancels a dialog.
inline ModalScript::Step Cancel(DialogSeen* seen = nullptr) {
  return [=](QWidget* window) {
    if (auto* dialog = qobject_cast<QFileDialog*>(window)) Record(dialog, seen);
    if (auto* dialog = qobject_cast<QDialog*>(window))
      dialog->reject();
    else
      window->close();
  };
}

// Types `path`, whole, into a file dialog's name box and confirms it.
inline ModalScript::Step Type(QString path) {
  return [=](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) return window->close(), void();
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
        ->setText(path);
    static_cast<QDialog*>(dialog)->accept();
  };
}

// How a message box stood when it came up.
struct BoxSeen {
  QString title;
  QString text;
  QString plain;           // the text as it reads, rich text or not
  QString details;         // behind the details button
  int visual_lines = 0;    // the lines of text as the box lays them out
  bool on_screen = false;  // the box and its OK button lie on the screen
  PlaceSeen place;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QAbstractButton*>::size_type buttons = 0;
  bool ok_button = false;
  bool seen = false;
};

// Reads a message box and presses its OK button.
inline ModalScript::Step Read(BoxSeen* seen) {
  return [=](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (!box) return window->close(), void();
    seen->seen = true;
    seen->place = WaitForPlace(box, true);
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->details = box->detailedText();
    QTextDocument doc;
    if (Qt::mightBeRichText(box->text()))
      doc.setHtml(box->text());
    else
      doc.setPlainText(box->text());
    seen->plain = doc.toPlainText();
    if (auto* label =
            box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
      doc.setDefaultFont(label->font());
      doc.setTextWidth(label->contentsRect().width());
      doc.documentLayout()->documentSize();  // lays the text out
      for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        seen->visual_lines += b.layout()->lineCount();
    }
    QRect screen = box->screen()->availableGeometry();
    seen->icon = box->icon();
    seen->buttons = box->buttons().size();
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    seen->ok_button = ok != nullptr;
    seen->on_screen =
        screen.contains(box->frameGeometry()) && ok &&
        screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
    if (ok)
      ok->click();
    else
      box->reject();
  };
}

}  // namespace nestmark::ui::testing
