// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/screen_place.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace nestmark::ui {

namespace {

// A window manager that keeps moving a dialog away is not followed for ever.
constexpr int kMaxCorrections = 3;

// How long after a dialog first stood framed in its place a move from the
// desktop is still taken for the window manager's: the news of where it put
// the dialog may come after the dialog is shown, later on a busy machine.
constexpr qint64 kSettleMs = 1500;

// The frame as the window system tells it now; none until the window
// manager has framed the window, and none without one.
QMargins MarginsOf(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

// The frame around `window`: its own once known, else that of another
// window already up, which the same window manager drew.
QMargins FrameOf(const QWidget* window) {
  const QMargins own = MarginsOf(window);
  if (!own.isNull()) return own;
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other == window || !other->isVisible()) continue;
    const QMargins drawn = MarginsOf(other);
    if (!drawn.isNull()) return drawn;
  }
  return {};
}

// Where the frame's top-left corner goes.
QPoint Place(const QWidget* window, const QMargins& frame,
             Placement placement) {
  const QRect area = window->screen()->availableGeometry();
  QRect outer = window->geometry().marginsAdded(frame);
  if (placement == Placement::kCentred) outer.moveCenter(area.center());
  const QWidget* parent = window->parentWidget();
  if (placement == Placement::kBesideParent && parent) {
    // The parent's frame as drawn, so that its title bar and its close box
    // stay free to click.
    const QWidget* top = parent->window();
    const QRect drawn = top->geometry().marginsAdded(FrameOf(top));
    return Beside(outer, drawn, area).topLeft();
  }
  return MovedInto(outer, area).topLeft();
}

// Moves the frame there; false when it stands there already.
bool MoveTo(QWidget* window, Placement placement) {
  const QMargins frame = FrameOf(window);
  const QPoint place = Place(window, frame, placement);
  const QPoint inside = place + QPoint(frame.left(), frame.top());
  if (window->geometry().topLeft() == inside) return false;
  // Qt's own dialogs come back centred over their parent next time unless
  // moved from code; this move is no such choice.
  const bool moved = window->testAttribute(Qt::WA_Moved);
  const bool resized = window->testAttribute(Qt::WA_Resized);
  // The inside is placed, not the frame: until Qt has heard of the frame,
  // it would put the inside where the frame should go.
  window->setGeometry(QRect(inside, window->size()));
  window->setAttribute(Qt::WA_Moved, moved);
  window->setAttribute(Qt::WA_Resized, resized);
  return true;
}

// Puts the place right once the window manager has framed the dialog, when
// it moves the dialog meanwhile, and when the dialog's size settles after
// it is shown, until the frame stands where it should or the user takes the
// dialog in hand.
class Keeper : public QObject {
  Q_OBJECT

 public:
  explicit Keeper(QWidget* dialog) : QObject(dialog), dialog_(dialog) {
    dialog->installEventFilter(this);
  }

  void Start(Placement placement) {
    placement_ = placement;
    corrections_ = 0;
    settled_ = false;
    in_place_.invalidate();
    // Exposed once the window manager has framed and mapped it.
    QWindow* handle = dialog_->windowHandle();
    if (handle != handle_) {
      if (handle_) handle_->removeEventFilter(this);
      handle_ = handle;
      if (handle_) handle_->installEventFilter(this);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (settled_) return false;
    switch (event->type()) {
      case QEvent::Expose:
        if (watched == handle_ && handle_->isExposed()) Check();
        break;
      case QEvent::Move:
        // Moves from code, this one's among them, are not the desktop's.
        if (watched == dialog_ && event->spontaneous()) Check();
        break;
      case QEvent::Resize:
        if (watched == dialog_) Check();
        break;
      case QEvent::MouseButtonPress:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::KeyPress:
      case QEvent::Hide:
        if (watched == dialog_) settled_ = true;
        break;
      default: break;
    }
    return false;
  }

 private:
  void Check() {
    if (!dialog_->isVisible()) return;
    if (in_place_.isValid() && in_place_.elapsed() > kSettleMs) {
      settled_ = true;  // framed and in its place a while: the user moves it
      return;
    }
    if (MoveTo(dialog_, placement_))
      settled_ = ++corrections_ >= kMaxCorrections;
    else if (!in_place_.isValid() && handle_ && handle_->isExposed() &&
             !MarginsOf(dialog_).isNull())
      in_place_.start();
  }

  QWidget* dialog_;
  QWindow* handle_ = nullptr;
  Placement placement_ = Placement::kOnScreen;
  int corrections_ = 0;
  bool settled_ = false;
  QElapsedTimer in_place_;  // since the dialog first stood framed in place
};

}  // namespace

QRect MovedInto(QRect outer, const QRect& area) {
  if (outer.right() > area.right()) outer.moveRight(area.right());
  if (outer.bottom() > area.bottom()) outer.moveBottom(area.bottom());
  if (outer.left() < area.left()) outer.moveLeft(area.left());
  if (outer.top() < area.top()) outer.moveTop(area.top());
  return outer;
}

QRect Beside(QRect outer, const QRect& parent, const QRect& area) {
  const QSize size = outer.size();
  const QPoint corners[] = {
      {parent.left(), parent.bottom() + 1},
      {parent.right() + 1, parent.top()},
      {parent.left(), parent.top() - size.height()},
      {parent.left() - size.width(), parent.top()},
  };
  for (const QPoint& corner : corners) {
    const QRect moved = MovedInto(QRect(corner, size), area);
    if (!moved.intersects(parent) && area.contains(moved)) return moved;
  }
  return MovedInto(QRect(corners[0], size), area);
}

void PlaceOnScreen(QWidget* dialog, Placement placement) {
  auto* keeper =
      dialog->findChild<Keeper*>(QString(), Qt::FindDirectChildrenOnly);
  if (!keeper) keeper = new Keeper(dialog);
  keeper->Start(placement);
  MoveTo(dialog, placement);
}

}  // namespace nestmark::ui

#include "screen_place.moc"
