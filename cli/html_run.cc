// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/html_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "cli/html_writer.h"
#include "engine/file_processor.h"
#include "engine/html_view.h"

namespace nestmark::cli {

namespace {

// Listings of files above this size are not held in memory ahead of their
// turn; such files are viewed in their turn.
constexpr size_t kMaxAhead = 4 << 20;

struct Lines {
  PageWriter& page;
  void Piece(const ViewLine& line, std::string_view marker, size_t offset) {
    page.Piece(line, marker, offset);
  }
  void EndLine(const ViewLine& line) { page.EndLine(line); }
};

// One source's view: its page and what the index says of it; with a
// listing wanted, the listing too (into `out`).
struct Viewed {
  FileOutcome outcome;
  PageSummary summary;
  bool ends_in_comment = false;
};

// The state that one thread reuses from file to file.
struct Worker {
  Context ctx;
  StructureWatch watch;
  ViewRecorder rec;
};

void ViewOne(Worker& w, const ListingSource& source, const std::string& name,
             const HtmlRun& run, const ResultIdentity& result,
             ListingWriter* out, Viewed& v) {
  v.outcome.source = v.summary.source = source.path;
  int fd = source.fd;
  bool owned = false;
  if (fd < 0) {
    fd = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      v.outcome.source_error = v.summary.error = PathError(source.path, errno);
      return;
    }
    owned = true;
  }
  struct stat st;
  std::string error;
  if (fstat(fd, &st) != 0) {
    error = PathError(source.path, errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = PathError(source.path, EISDIR);
  } else if (S_ISREG(st.st_mode) && result.known && st.st_dev == result.dev &&
             st.st_ino == result.ino) {
    error = source.path + ": input file is the result file";
  }
  if (!error.empty()) {
    if (owned) close(fd);
    v.outcome.source_error = v.summary.error = error;
    return;
  }

  PageWriter page(run.dir, name, source.path, w.ctx.Options);
  Lines lines{page};
  int read_error =
      ListForView(w.ctx, fd, source.path, out, w.watch, w.rec, lines);
  if (owned) close(fd);
  page.Finish(w.rec, w.watch.findings);
  if (read_error != 0)
    v.outcome.source_error = v.summary.error =
        PathError(source.path, read_error);
  if (page.Commit()) {
    v.summary.page = name;
  } else {
    v.outcome.result_error = page.error();
    if (v.summary.error.empty()) v.summary.error = page.error();
  }
  v.summary.lines = static_cast<int64_t>(w.rec.line_pieces.size());
  v.summary.blocks = static_cast<int64_t>(w.rec.blocks.size());
  v.summary.deepest = w.rec.deepest;
  v.summary.profile = w.rec.profile;
  v.summary.findings = w.watch.findings;
  if (run.report_findings) v.outcome.findings = std::move(w.watch.findings);
  v.ends_in_comment = w.ctx.Scan.InBlockComment;
}

// Page names for the sources, in order: the same path always gets the same
// name, and a name already given gets a number.
std::vector<std::string> PageNames(const std::vector<ListingSource>& sources) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const ListingSource& s : sources) {
    std::string name = PageName(s.fd >= 0 ? "standard input" : s.path);
    std::string base = name.substr(0, name.size() - 5);  // without .html
    for (int k = 2; !taken.insert(name).second; ++k)
      name = base + "-" + std::to_string(k) + ".html";
    names.push_back(name);
  }
  return names;
}

struct Task {
  bool done = false;
  bool listed = false;  // viewed ahead (false: view it in its turn)
  std::string bytes;    // its listing, when one is wanted
  Viewed viewed;
};

}  // namespace

void WriteHtmlView(Context& ctx, const std::vector<ListingSource>& sources,
                   const HtmlRun& run,
                   const std::function<void(const FileOutcome&)>& report) {
  std::error_code ec;
  std::filesystem::create_directories(run.dir, ec);
  if (ec) {
    FileOutcome o;
    o.result_error = run.dir + ": " + ec.message();
    report(o);
    return;
  }
  const std::vector<std::string> names = PageNames(sources);
  std::vector<PageSummary> summaries(sources.size());

  // The listing, when wanted, goes to one descriptor for the whole run.
  const bool listing = !run.listing.path.empty() || run.listing.fd >= 0;
  int out_fd = run.listing.fd;
  std::string open_error;
  if (listing && out_fd < 0) {
    out_fd = OpenResult(run.listing.path);
    if (out_fd < 0) open_error = PathError(run.listing.path, errno);
  }
  const ResultIdentity identity = ResultIdentity::Of(out_fd);

  Worker turn;
  turn.ctx.Options = ctx.Options;
  // In its turn: straight to the result, the comment state carried on.
  int write_error = 0;
  auto view_in_turn = [&](size_t i, Viewed& v) {
    turn.ctx.Scan = ctx.Scan;
    ListingWriter writer(open_error.empty() ? out_fd : -1, run.listing.mode,
                         ctx.Options, turn.ctx.WriteBuffer);
    ViewOne(turn, sources[i], names[i], run, identity,
            listing ? &writer : nullptr, v);
    writer.Flush();
    if (listing && !open_error.empty() && v.outcome.source_error.empty())
      v.outcome.result_error = open_error;
    else if (listing && writer.error() != 0 && write_error == 0)
      write_error = writer.error();
    if (write_error != 0 && v.outcome.result_error.empty())
      v.outcome.result_error = PathError(run.listing.path, write_error);
    ctx.Scan = turn.ctx.Scan;
  };

  const size_t jobs =
      std::min(static_cast<size_t>(std::max(run.jobs, 1)), sources.size());
  if (jobs <= 1) {
    for (size_t i = 0; i < sources.size(); ++i) {
      Viewed v;
      view_in_turn(i, v);
      summaries[i] = std::move(v.summary);
      report(v.outcome);
    }
  } else {
    // Workers view files ahead of their turn, each assuming that its file
    // starts outside a block comment; in its turn a file whose predecessor
    // really ended inside one is viewed again. At most `window` files wait.
    const size_t window = 2 * jobs + 2;
    std::vector<Task> tasks(window);
    std::mutex mu;
    std::condition_variable work_cv, done_cv;
    size_t next = 0, written = 0;
    bool stop = false;
    auto worker = [&] {
      Worker w;
      w.ctx.Options = ctx.Options;
      std::unique_lock lock(mu);
      for (;;) {
        work_cv.wait(lock, [&] {
          return stop || (next < sources.size() && next < written + window);
        });
        if (stop) return;
        const size_t i = next++;
        Task& slot = tasks[i % window];
        lock.unlock();
        const ListingSource& source = sources[i];
        struct stat st;
        const bool ahead =
            source.fd < 0 &&
            (!listing ||
             (stat(source.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<size_t>(st.st_size) <= kMaxAhead));
        if (ahead) {
          w.ctx.Scan = ScanState{};
          ListingWriter writer(-1, FlushMode::kMemory, ctx.Options,
                               w.ctx.WriteBuffer);
          ViewOne(w, source, names[i], run, identity,
                  listing ? &writer : nullptr, slot.viewed);
          slot.bytes.assign(writer.bytes());
          slot.listed = true;
        }
        lock.lock();
        slot.done = true;
        if (i == written) done_cv.notify_one();
      }
    };
    std::vector<std::thread> threads;
    for (size_t t = 0; t < jobs; ++t) threads.emplace_back(worker);
    for (size_t i = 0; i < sources.size(); ++i) {
      Task& task = tasks[i % window];
      {
        std::unique_lock lock(mu);
        done_cv.wait(lock, [&] { return task.done; });
      }
      Viewed v;
      if (!task.listed || ctx.Scan.InBlockComment) {
        view_in_turn(i, v);
      } else {
        v = std::move(task.viewed);
        ctx.Scan.InBlockComment = v.ends_in_comment;
        if (listing && !task.bytes.empty()) {
          if (!open_error.empty()) {
            v.outcome.result_error = open_error;
          } else {
            iovec all{task.bytes.data(), task.bytes.size()};
            if (write_error == 0) write_error = WriteFully(out_fd, &all, 1);
            if (write_error != 0)
              v.outcome.result_error = PathError(run.listing.path, write_error);
          }
        }
      }
      summaries[i] = std::move(v.summary);
      report(v.outcome);
      {
        std::lock_guard lock(mu);
        task.done = task.listed = false;
        task.bytes.clear();
        task.viewed = Viewed{};
        written = i + 1;
      }
      work_cv.notify_one();
    }
    {
      std::lock_guard lock(mu);
      stop = true;
    }
    work_cv.notify_all();
    for (std::thread& t : threads) t.join();
  }

  if (listing && run.listing.fd < 0 && out_fd >= 0 && close(out_fd) != 0) {
    FileOutcome o;
    o.result_error = PathError(run.listing.path, errno);
    report(o);
  }
  if (std::string e = WriteIndex(run.dir, summaries, ctx.Options); !e.empty()) {
    FileOutcome o;
    o.result_error = e;
    report(o);
  }
}

}  // namespace nestmark::cli
