// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/view_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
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
           const std::vector<std::string>& names)
      : run_(run), options_(options), names_(names) {
    if (run.known) known_.emplace(*run.known, run.commands);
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
    s.blocks = static_cast<int64_t>(rec_.blocks.size());
    s.deepest = rec_.deepest;
    s.profile = rec_.profile;
    s.findings = watches_.findings();
    if (run_.json.wanted()) {
      JsonConfiguration config{run_.known ? &run_.known->sources() : nullptr,
                               &inactive_};
      product.json = JsonLine(path_, options_, rec_, watches_.findings(),
                              outcome.source_error,
                              run_.known ? &config : nullptr);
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
        Configured with(view, known_->For(path, configuration_errors_));
        if (page) page->Configure(&with.activity());
        const int error = run(with);
        inactive_ = with.inactive_lines();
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
  std::vector<std::string> configuration_errors_;
  std::unique_ptr<PageWriter> page_;
  uint64_t marker_bytes_ = 0;
  bool stopped_ = false;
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
  std::string json_error;  // a JSON output that fails is told once
  // Only a file appended to can be cut back.
  const bool json_regular = [&] {
    struct stat st;
    return run.json.fd >= 0 && fstat(run.json.fd, &st) == 0 &&
           S_ISREG(st.st_mode) && (fcntl(run.json.fd, F_GETFL) & O_APPEND);
  }();
  auto write_json = [&](const std::string& line) {
    if (line.empty() || !json_error.empty()) return;
    // A line the output took only part of is taken back, so that every
    // line in it is whole JSON.
    struct stat st;
    const off_t before = json_regular && fstat(run.json.fd, &st) == 0
                             ? st.st_size
                             : off_t{-1};
    iovec all{const_cast<char*>(line.data()), line.size()};
    if (int err = WriteFully(run.json.fd, &all, 1)) {
      if (before >= 0) (void)!ftruncate(run.json.fd, before);
      json_error = PathError(run.json.path, err);
      fail(json_error);
    }
  };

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
    if (run.json.wanted()) {
      const ProcessOptions& o = ctx.Options();
      write_json(product
                     ? product->json
                     : JsonErrorLine(e.source.path, o, outcome.source_error));
    }
    report(outcome);
  };
  ListInParallel<ViewProduct>(
      ctx, entries, run.listing, run.jobs,
      [&] { return std::make_unique<ViewPass>(run, ctx.Options(), names); },
      take);
  if (index) {
    if (std::string e = index->Finish(); !e.empty()) fail(e);
  }
}

}  // namespace nestmark::cli
