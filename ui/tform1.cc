// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/tform1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QtMath>
#include <utility>
#include <vector>

#include "engine/identity.h"
#include "engine/settings.h"
#include "ui/build_settings.h"
#include "ui/code_page.h"
#include "ui/edit.h"
#include "ui/failure_report.h"
#include "ui/file_dialog.h"
#include "ui/label.h"
#include "ui/message_box.h"
#include "ui/program_end.h"
#include "ui/result_file.h"
#include "ui/screen_place.h"
#include "ui/window_font.h"

namespace nestmark::ui {

namespace {

// The listing's settings as the window starts: their defaults.
const ProcessOptions kDefaults;
const ListingSetting& kSpaces = *FindSetting("spaces");
// The window was drawn 160 x 166 outside, minimum 160 x 160, on a desktop
// whose sizeable frame takes 4 pixels a side and 19 for the caption. These
// are the client areas that gives; every control lies whole inside them.
constexpr QSize kClientSize(152, 139);
constexpr QSize kClientMinimum(152, 133);
constexpr QPoint kPlace(335, 106);  // in screen pixels
constexpr QSize kOuterSize(160, 166);

const QString kCodeFilter = QStringLiteral("Code files (*.c *.cpp *.h)");
const QString kAllFilter = QStringLiteral("All files (*)");

QString FromBytes(const std::string& bytes) {
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string ToBytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// The designed place, in screen pixels whatever Qt's scale factor makes of
// the window's own; a window scaled too large to stand there whole is moved
// onto the screen.
QPoint DesignedPlace(const QWidget* window) {
  const QScreen* screen = window->screen();
  const qreal ratio = window->devicePixelRatioF();
  const QRect area = screen->availableGeometry();
  const QPoint place =
      screen->geometry().topLeft() +
      QPoint(qRound(kPlace.x() / ratio), qRound(kPlace.y() / ratio));
  // The frame, not yet drawn, is the desktop's and not scaled.
  const QSize frame = kOuterSize - kClientSize;
  const QRect outer(place, kClientSize + QSize(qCeil(frame.width() / ratio),
                                               qCeil(frame.height() / ratio)));
  return MovedInto(outer, area).topLeft();
}

void Paint(QWidget* widget, const QColor& background) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, background);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

FileOutcome TForm1::ListWithEngine(const ListingSource& source,
                                   const std::string& result) {
  std::unique_ptr<Context> alone;
  Context* ctx = batch_context_.get();
  if (!ctx) {
    alone = std::make_unique<Context>(settings_);
    alone->SetInBlockComment(comment_open_);
    ctx = alone.get();
  }
  FileOutcome outcome = ProcessFile(
      *ctx, source, ListingResult{result, -1, FlushMode::kEveryLine});
  if (alone) comment_open_ = alone->InBlockComment();
  return outcome;
}

TForm1::TForm1(QWidget* parent, FileLister lister)
    : QWidget(parent), lister_(std::move(lister)) {
  if (!lister_)
    lister_ = [this](const ListingSource& source, const std::string& result) {
      return ListWithEngine(source, result);
    };
  GuardWrites();
  setWindowTitle(QStringLiteral("vizozoriv 1.0"));
  setFont(WindowFont(devicePixelRatioF()));
  Paint(this, QColor(160, 160, 164));
  setToolTip(QStringLiteral("support ") + QString::fromUtf8(kSupportContact));
  move(DesignedPlace(this));
  resize(kClientSize);
  setMinimumSize(kClientMinimum);

  BuildControls();
  BuildDialogs();

  settings_.KeepIndent = !CheckBox1->isChecked();
}

TForm1::~TForm1() {
  // The focus leaves Edit1 while the controls go, after this part of the
  // window is gone.
  Edit1->disconnect(this);
}

void TForm1::BuildControls() {
  // Fixed places, no layout: the controls keep them when the window grows.
  auto label = [this](const char* name, const char* text, QRect place) {
    auto* l = new Label(QString::fromLatin1(text), this);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(place);
    return l;
  };
  Label1 = label("Label1", "Marker", {16, 40, 33, 13});
  Label2 = label("Label2", "add", {16, 64, 18, 13});
  Label3 = label("Label3", "leading WS", {88, 64, 55, 13});
  Label4 = label("Label4", "------about-------", {48, 120, 66, 13});
  Paint(Label4, QColor(65, 184, 181));

  Button3 = new QPushButton(QStringLiteral("process files"), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  Button3->setGeometry(8, 88, 73, 25);

  auto box = [this](const char* name, const QString& text, const char* hint,
                    QRect place) {
    auto* e = new Edit(text, this);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(QString::fromLatin1(hint));
    e->setGeometry(place);
    return e;
  };
  const char* marker_hint = "ASCII number of marker";
  UpDown1 = new UpDown(this);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  UpDown1->setGeometry(121, 32, 15, 21);
  UpDown1->setToolTip(QString::fromLatin1(marker_hint));
  Edit3 = box("Edit3", CharFromCode(kDefaults.MarkerChar),
              "Symbol to markup braced blocks", {64, 32, 25, 21});
  Edit3->setReadOnly(true);
  Edit2 = box("Edit2", QString::number(kDefaults.MarkerChar), marker_hint,
              {96, 32, 25, 21});
  Edit2->setReadOnly(true);
  // The window's own range, narrower than the marker setting's 1 to 255.
  UpDown1->SetRange(1, 225);
  UpDown1->SetPosition(kDefaults.MarkerChar);
  UpDown1->SetAssociate(Edit2);

  CheckBox1 = new QCheckBox(QStringLiteral("remove leading TABs "), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(8, 7, 129, 25);
  CheckBox1->setChecked(true);

  Button1 = new QPushButton(QStringLiteral("Exit"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(88, 88, 49, 25);

  const char* space_hint = "Number of whitespaces to insert after markers";
  Edit1 = box("Edit1", QString::number(kDefaults.SpaceCount), space_hint,
              {40, 56, 25, 21});
  UpDown2 = new UpDown(this);
  UpDown2->setObjectName(QStringLiteral("UpDown2"));
  UpDown2->setGeometry(65, 56, 15, 21);
  UpDown2->setToolTip(QString::fromLatin1(space_hint));
  UpDown2->SetRange(kSpaces.lo, kSpaces.hi);
  UpDown2->SetPosition(kDefaults.SpaceCount);
  UpDown2->SetAssociate(Edit1);

  setTabOrder(Button3, Edit3);
  setTabOrder(Edit3, Edit2);
  setTabOrder(Edit2, CheckBox1);
  setTabOrder(CheckBox1, Button1);
  setTabOrder(Button1, Edit1);
  Button3->setFocus();
  Button3->installEventFilter(this);

  // Connected last: building the controls fires none of their events.
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(UpDown1, &UpDown::Changing, this, &TForm1::UpDown1Changing);
  connect(UpDown1, &UpDown::Click, this, &TForm1::UpDown1Click);
  connect(UpDown2, &UpDown::Click, this, &TForm1::UpDown2Click);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Label4, &Label::Click, this, &TForm1::Label4Click);
  connect(Edit1, &Edit::Exit, this, &TForm1::Edit1Exit);
  connect(Edit1, &Edit::returnPressed, this, &TForm1::Edit1Exit);
  connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
}

void TForm1::BuildDialogs() {
  // Kept for the whole run, so that each remembers how it was left.
  SaveDialog1 = new FileDialog(this, QStringLiteral("Where to save result"));
  SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  SaveDialog1->setDefaultSuffix(QStringLiteral("txt"));
  // An existing result is appended to, so there is nothing to confirm.
  SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);
  last_result_ = QStringLiteral("result.txt");

  OpenDialog1 =
      new FileDialog(this, QStringLiteral("Shoose source code files"));
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setFileMode(QFileDialog::ExistingFiles);
  OpenDialog1->setNameFilters({kCodeFilter, kAllFilter});
  source_filter_ = kCodeFilter;
  // The desktop's open dialog offers to open the files read-only, ticked at
  // first. Listing only reads them anyway, so nothing looks at the tick.
  // It goes below "Files of type", in the column of the boxes above it.
  if (auto* grid = qobject_cast<QGridLayout*>(OpenDialog1->layout())) {
    auto* read_only =
        new QCheckBox(QStringLiteral("Open as read-only"), OpenDialog1);
    read_only->setObjectName(QStringLiteral("ReadOnlyCheck"));
    read_only->setChecked(true);
    grid->addWidget(read_only, grid->rowCount(), 1);
    if (auto* types =
            OpenDialog1->findChild<QWidget*>(QStringLiteral("fileTypeCombo")))
      QWidget::setTabOrder(types, read_only);
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // The focus mark shows from the start, as if the window had been reached
  // by keyboard, not only after the first Tab. The window's activation
  // gives "process files" the focus and clears the mark's flag just before.
  if (watched == Button3 && event->type() == QEvent::FocusIn) {
    Button3->removeEventFilter(this);
    setAttribute(Qt::WA_KeyboardFocusChange);
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::Button3Click() {
  SaveDialog1->selectFile(last_result_);
  if (SaveDialog1->exec() != QDialog::Accepted) return;
  QString result = SaveDialog1->selectedFiles().value(0);
  if (result.isEmpty()) return;
  last_result_ = result;
  // A result that cannot take the listings is told before any is made.
  std::string unwritable = CannotAppendTo(ToBytes(result));
  if (!unwritable.empty())
    return ShowReport(QStringLiteral("The result cannot be written:"),
                      {FromBytes(unwritable)}, {});

  OpenDialog1->selectNameFilter(source_filter_);
  if (!first_source_.isEmpty()) OpenDialog1->selectFile(first_source_);
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QStringList sources = OpenDialog1->selectedFiles();
  source_filter_ = OpenDialog1->selectedNameFilter();
  if (!sources.isEmpty()) first_source_ = sources.first();

  ListingBatch batch(this, lister_, progress_delay_);
  running_ = &batch;
  // The batch's own context, from a copy of the settings: what is clicked
  // meanwhile changes the next batch, never this one.
  batch_context_ = std::make_unique<Context>(settings_);
  batch_context_->SetInBlockComment(comment_open_);
  auto end_batch = [this] {
    running_ = nullptr;
    comment_open_ = batch_context_->InBlockComment();
    batch_context_.reset();
  };
  std::vector<FileOutcome> outcomes;
  try {
    outcomes = batch.Run(sources, ToBytes(result));
  } catch (...) {
    end_batch();
    if (close_when_done_) close();
    throw;
  }
  end_batch();
  if (close_when_done_) return void(close());

  // Told once, after the whole batch, so that one bad file does not hold up
  // the rest.
  FailureReport report = ReportFailures(outcomes);
  if (!report.lines.isEmpty())
    ShowReport(QStringLiteral("Not every listing was written:"), report.lines,
               report.shortened ? report.details : QString());
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Closed during a batch: the listing being made is finished first, unless
  // it waits on another program, which may never let it finish.
  if (running_) {
    close_when_done_ = true;
    running_->Cancel();
    if (running_->OpenEnded()) EndProgramBetweenWrites();
    return event->ignore();
  }
  QWidget::closeEvent(event);
}

void TForm1::UpDown1Changing(bool* /*allow_change*/) {
  // Every marker code in the range is allowed.
}

void TForm1::UpDown1Click(UpDown::Button /*button*/) {
  auto code = static_cast<unsigned char>(UpDown1->Position());
  settings_.MarkerChar = code;
  Edit3->setText(CharFromCode(code));
  Edit3->repaint();
}

void TForm1::UpDown2Click(UpDown::Button /*button*/) {
  settings_.SpaceCount = UpDown2->Position();
}

void TForm1::Button1Click() { close(); }

void TForm1::Label4Click() { ShowMessage(QString::fromUtf8(kAuthorCredit)); }

void TForm1::Edit1Exit() {
  // The batch's thread reads the count; the box is read again when next left.
  if (running_) return;
  // A typed count takes effect only as a whole number in UpDown2's range;
  // anything else is put back to the count in effect.
  int16_t typed = 0;
  if (UpDown2->Typed(&typed)) {
    UpDown2->SetPosition(typed);
    settings_.SpaceCount = UpDown2->Position();
  }
  QString shown = QString::number(UpDown2->Position());
  if (Edit1->text() != shown) Edit1->setText(shown);
}

void TForm1::CheckBox1Click(bool checked) {
  // Cleared, each line keeps its leading whitespace.
  settings_.KeepIndent = !checked;
}

}  // namespace nestmark::ui
