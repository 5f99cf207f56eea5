// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/listing_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <thread>
#include <utility>

#include "ui/progress_box.h"

namespace nestmark::ui {

namespace {

// The busy cursor, from the start of a batch to its end, however it ends.
struct BusyCursor {
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease: return true;
    default: return false;
  }
}

// A result that is no regular file (a FIFO, a device) may block a write, or
// its opening, for as long as its reader likes.
bool RegularOrMissing(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

}  // namespace

ListingBatch::ListingBatch(QWidget* window, FileLister lister,
                           std::chrono::milliseconds progress_delay)
    : window_(window),
      lister_(std::move(lister)),
      progress_delay_(progress_delay) {}

std::vector<FileOutcome> ListingBatch::Run(const QStringList& sources,
                                           const std::string& result) {
  if (sources.isEmpty()) return {};
  BusyCursor busy;
  sources_ = sources;
  std::vector<std::string> paths;
  for (const QString& source : sources)
    paths.push_back(QFile::encodeName(source).toStdString());

  // Input to the window is dropped, not queued: a click made during the
  // batch must not act once it is over.
  qApp->installEventFilter(this);
  QEventLoop loop;
  QTimer progress;
  progress.setSingleShot(true);
  connect(&progress, &QTimer::timeout, this, &ListingBatch::ShowProgress);
  if (progress_delay_.count() >= 0) progress.start(progress_delay_);

  std::vector<FileOutcome> outcomes;
  std::exception_ptr thrown;
  // The thread alone touches `outcomes` and `thrown` until it is joined.
  std::thread lister([this, paths, result, &outcomes, &thrown, &loop] {
    try {
      for (size_t i = 0; i < paths.size() && !stop_.Requested(); ++i) {
        QMetaObject::invokeMethod(this, [this, i] {
          current_ = static_cast<int>(i);
          if (box_) box_->Show(current_, sources_.at(current_));
        });
        ListFile(paths[i], result, outcomes);
      }
    } catch (...) {
      thrown = std::current_exception();
    }
    nestmark::block_detail::ReleaseThreadNodes();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  lister.join();

  qApp->removeEventFilter(this);
  progress.stop();
  if (box_) delete box_;
  if (thrown) std::rethrow_exception(thrown);
  return outcomes;
}

void ListingBatch::ListFile(const std::string& path, const std::string& result,
                            std::vector<FileOutcome>& outcomes) {
  OpenedSource src = OpenSource(path, stop_);
  if (src.fd < 0) {
    if (src.error == 0) return;  // stopped while it waited for input
    FileOutcome failed;
    failed.source = path;
    failed.source_error = PathError(path, src.error);
    outcomes.push_back(std::move(failed));
    return;
  }
  struct Done {
    int fd;
    std::atomic<bool>& open_ended;
    ~Done() {
      open_ended = false;
      close(fd);
    }
  } done{src.fd, open_ended_};
  // Told before the stop is looked at, while Cancel's caller looks the other
  // way round: a close during this listing sees it, or it sees the close.
  open_ended_ = !src.regular || !RegularOrMissing(result);
  if (!stop_.Requested())
    outcomes.push_back(lister_(ListingSource{path, src.fd}, result));
}

void ListingBatch::Cancel() {
  if (stop_.Requested()) return;
  stop_.Request();
  // The box and the busy cursor stay until the listing being made is whole;
  // there is nothing left to press.
  if (box_) {
    box_->Stopping();
    QApplication::changeOverrideCursor(Qt::WaitCursor);
  }
}

void ListingBatch::ShowProgress() {
  if (stop_.Requested()) return;
  box_ = new ProgressBox(static_cast<int>(sources_.size()), window_);
  connect(box_, &ProgressBox::CancelRequested, this, &ListingBatch::Cancel);
  box_->Show(current_, sources_.at(current_));
  // Its Cancel is meant to be pressed: the cursor says busy, not blocked.
  QApplication::changeOverrideCursor(Qt::BusyCursor);
  box_->show();
}

bool ListingBatch::eventFilter(QObject* watched, QEvent* event) {
  if (IsUserInput(event->type()) && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == window_)
    return true;
  return QObject::eventFilter(watched, event);
}

}  // namespace nestmark::ui
