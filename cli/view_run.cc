// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/view_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "engine/configured_activity.h"
#include "engine/diagnostics.h"
#include "engine/listing_sink.h"
#include "engine/run.h"
#include "engine/structure.h"
#include "run/parallel_lister.h"
#include "views/html_writer.h"
#include "views/json_output.h"

namespace nestmark::cli {

namespace {

// A source whose every block read counts on the progress line, and which
// ends early once the file it is read for is listed elsewhere.
class CountedSource {
 public:
  CountedSource(FdSource& src, ProgressLine* progress,
                const std::function<bool()>* given_up)
      : src_(src), progress_(progress), given_up_(given_up) {}
  ssize_t Read(char* buf, size_t cap) {
    if (given_up_ && (*given_up_)()) return -ECANCELED;
    const ssize_t n = src_.Read(buf, cap);
    if (n > 0 && progress_) progress_->Read(static_cast<uint64_t>(n));
    return n;
  }
  int64_t Size() const { return src_.Size(); }

 private:
  FdSource& src_;
  ProgressLine* progress_;
  const std::function<bool()>* given_up_;
};

// The JSON line being written in pieces, for a signal that ends the
// program to take back: the output and where the line began (-1: none).
std::atomic<int> cut_fd{-1};
std::atomic<off_t> cut_at{-1};

// The JSON output, written on the calling thread alone: a line whole, or in
// pieces as it is made (Start, Write..., Done) where a cut line can be taken
// back (a file appended to) or does not matter (a device such as
// /dev/null). Elsewhere (a pipe, a terminal) a reader would see the cut
// line of a run that ends part-way, so lines are written whole there. A line
// the output took only part of is taken back, so that every line in it is
// whole JSON.
class JsonLines final : public JsonSink {
 public:
  explicit JsonLines(const ListingResult& json) : json_(json) {
    struct stat st;
    if (json.fd < 0 || fstat(json.fd, &st) != 0) return;
    appended_ = S_ISREG(st.st_mode) && (fcntl(json.fd, F_GETFL) & O_APPEND);
    streams_ = appended_ || (S_ISCHR(st.st_mode) && !isatty(json.fd));
  }
  ~JsonLines() override {
    if (open_) TakeBack();
  }
  JsonLines(const JsonLines&) = delete;
  JsonLines& operator=(const JsonLines&) = delete;

  bool streams() const { return streams_; }
  void Start() {
    if (open_) TakeBack();  // a line begun before and never done
    open_ = true;
    start_ = Size();
    cut_at.store(start_);
    cut_fd.store(json_.fd);
  }
  void Write(std::string_view text) override {
    if (!error_.empty() || text.empty()) return;
    iovec all{const_cast<char*>(text.data()), text.size()};
    if (const int err = WriteFully(json_.fd, &all, 1)) {
      if (open_) {
        TakeBack();
      } else if (start_ >= 0) {
        (void)!ftruncate(json_.fd, start_);
      }
      error_ = PathError(json_.path, err);
    }
  }
  void Done() {
    open_ = false;
    cut_fd.store(-1);
  }
  void WriteLine(const std::string& line) {
    start_ = Size();
    Write(line);
  }
  // A failure not told yet, once.
  std::string TakeFailure() {
    if (error_.empty() || told_) return {};
    told_ = true;
    return error_;
  }

 private:
  off_t Size() const {
    struct stat st;
    return appended_ && fstat(json_.fd, &st) == 0 ? st.st_size : off_t{-1};
  }
  void TakeBack() {
    cut_fd.store(-1);
    open_ = false;
    if (start_ >= 0) (void)!ftruncate(json_.fd, start_);
  }
  const ListingResult& json_;
  bool appended_ = false;
  bool streams_ = false;
  bool open_ = false;   // a line begun and not done
  off_t start_ = -1;    // where the line begun last began, when known
  std::string error_;
  bool told_ = false;
};

// Where a pass's JSON line goes: in its turn, straight to an output that
// takes it in pieces; else into the product, held until its turn, and
// ahead of its turn no more than kJsonAhead (a file with more waits for its
// turn), so that memory follows neither a file's blocks nor its lines.
class PassJson final : public JsonSink {
 public:
  static constexpr size_t kJsonAhead = 1 << 20;
  void Write(std::string_view t) override {
    if (to) return to->Write(t);
    Within(text.size() + t.size());
    text += t;
  }
  // Blocks held for the line count too: the file waits for its turn
  // before the walk ahead of it holds more.
  void Holding(size_t bytes) override { Within(text.size() + bytes); }
  JsonLines* to = nullptr;
  bool ahead = false;
  // The listing made ahead beside the line, if any: once part of it is
  // handed on to be written, the file is no longer given back, and the
  // line is held whole.
  const ListingWriter* listing = nullptr;
  std::string text;

 private:
  void Within(size_t bytes) const {
    if (ahead && bytes > kJsonAhead && !(listing && listing->handed_on()))
      throw ListLater{};
  }
};

// What the views made of one file, handed over in order.
struct ViewProduct {
  PageSummary summary;
  // The page, written and closed, put in place in its turn: a page made
  // ahead for a file that is listed again in its turn never shows.
  std::unique_ptr<PageWriter> page;
  std::string json;  // its JSON line; empty when none is wanted
};

// The page as a sink placed after the recorder, whose line it reads.
class PageSink : public QuietSink {
 public:
  PageSink(PageWriter& page, const StructureRecorder& rec)
      : page_(page), rec_(rec) {}
  void Dropped(const char* b, const char* e) {
    const size_t room = kMaxDropped - std::min(kMaxDropped, dropped_.size());
    const size_t n = static_cast<size_t>(e - b);
    cut_ |= n > room;
    dropped_.append(b, std::min(n, room));
  }
  void BeginFile(std::string_view, const ListState& state) { state_ = &state; }
  // The configuration's answers, shown on the page.
  void Configure(const ConfiguredActivity* activity) { activity_ = activity; }
  void LineStart(const char*, int64_t, int64_t) { directive_ = false; }
  void Directive(const DirectiveLine& d) {
    if (!activity_ || !d.configured()) return;
    directive_ = true;
    branch_ = d.activity();
    why_ = activity_->Why(branch_);
  }
  void Piece(std::string_view marker, const char*, const char*) {
    if (activity_ && rec_.line().pieces == 1) {
      const BranchActivity live =
          directive_ ? activity_->LineLive() : activity_->Live();
      page_.LineActivity(live == BranchActivity::kInactive,
                         directive_ ? branch_ : BranchActivity::kUnknown,
                         directive_ ? std::string_view(why_) : std::string_view());
    }
    page_.Piece(rec_.line(), marker, state_->Stakes().Active(),
                rec_.line().offset);
  }
  void LineEnd(const char*) {
    page_.EndLine(rec_.line(), dropped_, cut_);
    dropped_.clear();
    cut_ = false;
  }

 private:
  static constexpr size_t kMaxDropped = 4096;  // shown of a line's cut rest
  PageWriter& page_;
  const StructureRecorder& rec_;
  const ListState* state_ = nullptr;
  const ConfiguredActivity* activity_ = nullptr;
  bool directive_ = false;  // of the line being read
  BranchActivity branch_ = BranchActivity::kUnknown;
  std::string why_;
  std::string dropped_;
  bool cut_ = false;
};

// One thread's pass: the listing when wanted, the findings, the structure,
// and from them the page and the JSON line.
class ViewPass final : public ProductPass<ViewProduct> {
 public:
  ViewPass(const ViewRun& run, const ProcessOptions& options,
           const std::vector<std::string>& names, JsonLines& json)
      : run_(run), options_(options), names_(names), json_out_(json) {
    if (run.known) {
      known_.emplace(*run.known, run.commands);
      activity_.emplace(*run.known);
    }
  }

  void Prepare(size_t index,
               const std::function<void()>* wait_for_descriptors) override {
    index_ = index;
    wait_ = wait_for_descriptors;
  }

  int List(Context& ctx, FdSource& src, const std::string& path,
           ListingWriter* out) override {
    page_.reset();
    if (!run_.html_dir.empty()) {
      const PageAssets assets =
          run_.html_standalone ? PageAssets::kInline : PageAssets::kShared;
      page_ = std::make_unique<PageWriter>(run_.html_dir, names_[index_], path,
                                           options_, false, assets, sources());
      const int err = page_->open_errno();
      if (err == EMFILE || err == ENFILE) {
        if (!wait_) throw ListLater{};
        (*wait_)();
        page_ = std::make_unique<PageWriter>(run_.html_dir, names_[index_],
                                             path, options_, false, assets,
                                             sources());
        // The source and the results take every descriptor there is: the
        // page waits in memory for the source to be closed.
        const int again = page_->open_errno();
        if (again == EMFILE || again == ENFILE)
          page_ = std::make_unique<PageWriter>(run_.html_dir, names_[index_],
                                               path, options_, true, assets,
                                               sources());
      }
    }
    path_ = path;
    // Without a page, which needs every piece, the JSON line is written as
    // the recorder gives up the blocks.
    json_.text.clear();
    json_.to = nullptr;
    json_streamed_ = run_.json.wanted() && !page_;
    rec_.GiveBlocksTo(json_streamed_ ? &json_line_ : nullptr);
    if (json_streamed_) {
      const bool in_turn = wait_ != nullptr;
      json_.ahead = !in_turn;
      json_.listing = out;
      if (in_turn && json_out_.streams()) {
        json_.to = &json_out_;
        json_out_.Start();
      }
      json_line_.Begin(path_, options_, run_.known ? &json_config_ : nullptr);
    }
    // A listing written as it comes is never given up.
    CountedSource counted(src, run_.progress, out ? nullptr : given_up);
    if (out) {
      ListingSink listing(*out);
      listing.StopPast(run_.listing_stop);
      const int error = WithPage(ctx, counted, path, &listing);
      marker_bytes_ = listing.marker_bytes();
      stopped_ = listing.stopped();
      return error;
    }
    return WithPage<ListingSink>(ctx, counted, path, nullptr);
  }

  void Finish(FileOutcome& outcome, ViewProduct& product) override {
    PageSummary& s = product.summary;
    s.source = path_;
    if (page_) {
      page_->Finish(rec_, watches_.findings());
      page_->Close();
      if (const int64_t line = page_->markers_cut_from())
        outcome.notices.push_back(
            {line, 0, FindingKind::kPageSize,
             FindingText(FindingKind::kPageSize, "16 MiB"), 0});
      s.page = names_[index_];
      product.page = std::move(page_);
    }
    s.lines = rec_.SourceLines();  // as the page counts them
    s.blocks = rec_.BlockCount();
    s.deepest = rec_.deepest;
    s.profile = rec_.profile;
    s.findings = watches_.findings();
    if (json_streamed_) {
      json_line_.End(rec_, watches_.findings(), outcome.source_error);
      if (json_.to) {
        json_out_.Done();
      } else {
        product.json = std::move(json_.text);
      }
    } else if (run_.json.wanted()) {
      product.json = JsonLine(path_, options_, rec_, watches_.findings(),
                              outcome.source_error,
                              run_.known ? &json_config_ : nullptr);
    }
    if (run_.report_findings) outcome.findings = std::move(watches_.findings());
    outcome.configuration_errors = std::move(configuration_errors_);
    configuration_errors_.clear();
    outcome.marker_bytes = marker_bytes_;
    outcome.listing_stopped = stopped_;
    marker_bytes_ = 0;
    stopped_ = false;
  }

 private:
  // The view's stream, under the structure's rules, beside the listing's.
  template <EventSink Listing>
  int WithPage(Context& ctx, CountedSource& src, const std::string& path,
               Listing* listing) {
    const ProcessOptions& o = ctx.Options();
    return watches_.Use(o.StructureRules, [&](auto& watch) {
      auto run = [&](auto& view) {
        if (!listing) return ctx.List(src, path, view, o.StructureRules);
        return ctx.List(src, path, *listing, o.ListingRules, view,
                        o.StructureRules);
      };
      // Under a configuration the branches are its answers.
      auto configured = [&](auto& view, PageSink* page = nullptr) {
        if (!known_) return run(view);
        Configured with(view, *activity_,
                        known_->For(path, configuration_errors_));
        if (page) page->Configure(&with.activity());
        const int error = run(with);
        inactive_ = with.inactive_lines();
        AddDivisionFindings(with.divisions_by_zero(), watches_.findings());
        return error;
      };
      if (page_) {
        PageSink page(*page_, rec_);
        Fanout view(watch, rec_, page);
        return configured(view, &page);
      }
      Fanout view(watch, rec_);
      return configured(view);
    });
  }

  // The configuration's sources, for the page's header.
  const std::vector<std::string>* sources() const {
    return run_.known ? &run_.known->sources() : nullptr;
  }

  const ViewRun& run_;
  const ProcessOptions& options_;
  const std::vector<std::string>& names_;
  size_t index_ = 0;
  const std::function<void()>* wait_ = nullptr;
  std::string path_;
  Watches watches_;
  StructureRecorder rec_;
  std::vector<std::pair<int64_t, int64_t>> inactive_;  // under a configuration
  std::optional<SourceConfiguration> known_;
  std::optional<ConfiguredActivity> activity_;  // kept from file to file
  std::vector<std::string> configuration_errors_;
  std::unique_ptr<PageWriter> page_;
  uint64_t marker_bytes_ = 0;
  bool stopped_ = false;
  JsonLines& json_out_;
  bool json_streamed_ = false;  // this file's line made as it is listed
  PassJson json_;
  JsonLineWriter json_line_{json_};
  const JsonConfiguration json_config_{
      run_.known ? &run_.known->sources() : nullptr, &inactive_};
};

// Page names for the entries, in order (none for those that carry only an
// error): the same path always gets the same name, and a name already
// given gets a number.
std::vector<std::string> PageNames(const SourceEntries& entries) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const SourceEntry& e : entries) {
    if (!e.error.empty()) {
      names.emplace_back();
      continue;
    }
    std::string name =
        PageName(e.source.fd >= 0 ? "standard input" : e.source.path);
    std::string base = name.substr(0, name.size() - 5);  // without .html
    for (int k = 2; !taken.insert(name).second; ++k)
      name = base + "-" + std::to_string(k) + ".html";
    names.push_back(name);
  }
  return names;
}

}  // namespace

void TakeBackCutJsonLine() {
  const int fd = cut_fd.load();
  const off_t at = cut_at.load();
  if (fd >= 0 && at >= 0) (void)!ftruncate(fd, at);
}

std::string PrepareViewFolder(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      stat(dir.c_str(), &st) != 0 && errno == ENOENT)
    return dir + ": a symbolic link to a folder that does not exist";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return dir + ": " + ec.message();
  if (const int err = UseViewFolder(dir); err != 0) return PathError(dir, err);
  RemoveFilesOfEndedRuns(dir);
  // A page is a hidden file made beside its name: try one.
  std::string probe = dir + "/.nestmark-probe.XXXXXX";
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    // Without a descriptor free the pages wait for one; that is no reason
    // to refuse the folder.
    if (errno == EMFILE || errno == ENFILE) return {};
    return PathError(dir, errno);
  }
  close(fd);
  unlink(probe.c_str());
  return {};
}

bool InViewFolder(const std::string& path, const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(dir, ec);
  if (ec) return false;
  const std::filesystem::path file =
      std::filesystem::weakly_canonical(path, ec);
  if (ec) return false;
  for (std::filesystem::path p = file.parent_path();; p = p.parent_path()) {
    if (p == folder) return true;
    if (p == p.parent_path()) return false;
  }
}

void RunViews(Context& ctx, const SourceEntries& entries, const ViewRun& run,
              const std::function<void(FileOutcome&)>& report) {
  auto fail = [&](std::string error) {
    FileOutcome o;
    o.result_error = std::move(error);
    report(o);
  };
  const std::vector<std::string> names = PageNames(entries);
  std::optional<IndexWriter> index;
  const PageAssets assets =
      run.html_standalone ? PageAssets::kInline : PageAssets::kShared;
  if (!run.html_dir.empty()) {
    if (assets == PageAssets::kShared)
      if (std::string err = WriteSharedAssets(run.html_dir); !err.empty())
        fail(err);
    // Until this run's index is written, the folder's says that the run is
    // under way: a run that ends part-way leaves no index of older pages.
    IndexWriter pending(run.html_dir, ctx.Options(), assets);
    SourceEntry e;
    PageSummary p;
    for (size_t i = 0; i < entries.size(); ++i) {
      entries.Get(i, e);
      p.source = std::move(e.source.path);
      p.error = e.error.empty() ? "not listed: the run ended before it"
                                : std::move(e.error);
      pending.Add(p);
    }
    if (std::string err = pending.Finish(); !err.empty()) {
      fail(err);
      // No index at all rather than an old one over this run's pages.
      if (const int e = RemoveIndex(run.html_dir); e != 0)
        fail(PathError(run.html_dir + "/index.html", e));
    }
    index.emplace(run.html_dir, ctx.Options(), assets);
  }
  JsonLines json_lines(run.json);

  std::set<std::string> page_reasons;  // of the page failures told
  size_t at = 0;                       // the entry whose outcome comes next
  auto take = [&](FileOutcome& outcome, ViewProduct* product) {
    const SourceEntry& e = entries[at++];
    if (!e.error.empty()) {
      report(outcome);
      return;
    }
    PageSummary summary;
    if (product) {
      summary = std::move(product->summary);
      if (product->page &&
          !product->page->Commit(outcome.wait_for_descriptors)) {
        summary.page.clear();
        summary.error = product->page->error();
        // Told once for each reason, apart from the listing's own failure:
        // a full disk is one message, not one a page.
        const std::string& e = summary.error;
        const size_t colon = e.rfind(": ");
        if (page_reasons
                .insert(colon == std::string::npos ? e : e.substr(colon))
                .second)
          fail(e);
      }
    }
    summary.source = e.source.path;
    if (!outcome.source_error.empty()) summary.error = outcome.source_error;
    if (index) index->Add(summary);
    // A source that is the JSON output is told on standard error alone:
    // its line would be written into the source.
    if (run.json.wanted() && !outcome.source_is_other_output) {
      const ProcessOptions& o = ctx.Options();
      if (!product)
        json_lines.WriteLine(
            JsonErrorLine(e.source.path, o, outcome.source_error));
      else if (!product->json.empty())
        json_lines.WriteLine(product->json);
    }
    if (std::string e = json_lines.TakeFailure(); !e.empty()) fail(e);
    report(outcome);
  };
  ListInParallel<ViewProduct>(
      ctx, entries, run.listing, run.jobs,
      [&] {
        return std::make_unique<ViewPass>(run, ctx.Options(), names,
                                          json_lines);
      },
      take);
  if (index) {
    if (std::string e = index->Finish(); !e.empty()) fail(e);
  }
}

}  // namespace nestmark::cli
