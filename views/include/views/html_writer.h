// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Writes the HTML view: one self-contained page per source, streamed line by
// line as the engine lists it, and an index of all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/context.h"
#include "engine/diagnostics.h"
#include "engine/structure.h"

namespace nestmark {

// Appends source bytes as HTML text: every byte shows, none is markup.
// Printable UTF-8 is copied (with & and < escaped); control bytes show as
// their control pictures, bytes that are no UTF-8 as \xNN, and characters
// that would hide or reorder text (bidirectional controls, zero widths) as
// U+NNNN, each in an <i> badge.
// Performance-critical: runs over every byte of every page.
void AppendSourceText(std::string& out, const char* b, const char* e);

// The same for text in an attribute value or in <title>: no markup at all,
// > and " escaped too, and \xNN for bytes that are no UTF-8.
void AppendPlainText(std::string& out, std::string_view text);

namespace html_detail {
// The first byte in [b, e) that an attribute value cannot take as it is,
// or e: 16 bytes at a time where the processor allows; SkipPlainBytewise is
// the plain reference it is tested against. The Text pair: the same for an
// element's text, which takes > and " as they are.
const char* SkipPlain(const char* b, const char* e);
const char* SkipPlainBytewise(const char* b, const char* e);
const char* SkipPlainText(const char* b, const char* e);
const char* SkipPlainTextBytewise(const char* b, const char* e);
}  // namespace html_detail

// The page file name for a source path: only letters, digits, '.', '-' and
// '_', so that it links as it is from file://, with a hash of the whole path
// so that paths that read alike stay apart.
std::string PageName(std::string_view path);

struct PartialSlot;
enum class BranchActivity : unsigned char;  // engine/directive.h

// What the index shows of one source.
struct PageSummary {
  std::string source;  // the path, as the listing shows it
  std::string page;    // the file name in the view folder; empty: none
  std::string error;   // why there is no page, or why it is incomplete
  int64_t lines = 0;
  int64_t blocks = 0;
  int64_t deepest = 0;
  std::vector<Finding> findings;
  std::vector<int32_t> profile;
};

// Where a page's script and style are: in files of the view folder that
// every page shares (WriteSharedAssets), or in the page itself, for a page
// that must stand alone.
enum class PageAssets { kShared, kInline };

// Writes the shared script and style into `dir`, where missing. Returns
// "path: reason" on failure, else an empty string.
std::string WriteSharedAssets(const std::string& dir);

// Streams one page into a hidden file beside its final name; Commit() puts
// it in place of any page of that name, so a failed run leaves the old one.
// A page made with no descriptor to spare is held in memory instead, and
// its file made at Commit, once the source is closed.
class PageWriter {
 public:
  // `dir` must exist. Any error ends up in error().
  // `configuration`: the sources of a configuration's known symbols, whose
  // answers LineActivity gives; nullptr (or empty) for none.
  PageWriter(const std::string& dir, const std::string& name,
             const std::string& source, const ProcessOptions& options,
             bool in_memory = false, PageAssets assets = PageAssets::kShared,
             const std::vector<std::string>* configuration = nullptr);
  ~PageWriter();
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  // A source line, piece by piece: the first piece's marker goes in the
  // gutter, the others before their pieces' first bytes. `state` is the
  // branch state the marker was made of, for its block numbers.
  // Performance-critical: called for every piece and every line.
  void Piece(const StructureLine& line, std::string_view marker,
             const BraStake& state, size_t offset);
  // Under a configuration, before a line's first piece: whether the line
  // is ruled out, the activity of the branch its directive begins, and
  // why, for a reader (empty when it begins none).
  void LineActivity(bool ruled_out, BranchActivity branch,
                    std::string_view why);
  // The line's end, and what a NUL cut off it (`cut`: there was more).
  void EndLine(const StructureLine& line, std::string_view dropped,
               bool dropped_cut);
  // The rest of the page: the structure, the findings and the script.
  void Finish(const StructureRecorder& rec,
              const std::vector<Finding>& findings);
  // Writes what is left and closes the hidden file, which stays until
  // Commit (or goes with the writer). False, with error() set, on failure.
  bool Close();
  // Renames the page into place. False, with error() set, on any failure.
  // `wait_for_descriptors`, when given, is called once when a page held in
  // memory finds no descriptor free for its file.
  bool Commit(const std::function<void()>* wait_for_descriptors = nullptr);
  const std::string& error() const { return error_; }
  // The first line whose markers the page leaves out, past the most that a
  // page shows of them (lines deep in blocks repeat them on every line);
  // 0 when it shows them all.
  int64_t markers_cut_from() const { return markers_cut_from_; }
  // The errno of a page that could not be opened; 0 when it was.
  int open_errno() const { return open_errno_; }

 private:
  void PutNumber(int64_t v, bool& first);
  // Writes the buffer up to `keep_from` and keeps the rest.
  void Flush(size_t keep_from = std::string::npos);
  bool MakeFile();  // the hidden file; false with open_errno_ set
  bool in_memory_ = false;
  PageAssets assets_ = PageAssets::kShared;
  int open_errno_ = 0;
  PartialSlot* partial_ = nullptr;  // for RemovePartialPages
  bool written_ = false;  // closed, its hidden file waiting for Commit
  std::string dir_, name_, tmp_;
  int fd_ = -1;
  int spaces_;
  char marker_char_;
  std::string buf_;
  std::string error_;
  // The last marker shown and its HTML: lines in one block share it.
  std::string marker_seen_, marker_html_;
  std::string marker_char_html_;
  void AppendMarkerOf(std::string_view marker, const BraStake& state);
  // The next line's answers under a configuration.
  bool line_ruled_out_ = false;
  BranchActivity line_branch_{};  // kUnknown
  std::string line_why_;
  int64_t chunk_lines_ = 0;
  size_t at_ = 0;  // of the line, written so far
  int64_t lines_ = 0;
  bool last_empty_ = false;  // the last line ended has no bytes
  size_t line_start_ = 0;    // in buf_, of the last line begun
  size_t gutter_at_ = 0;     // in buf_, where the line's first marker goes
  bool gutter_left_out_ = false;  // the line's first marker, being empty
  int64_t line_chunk_ = 0;   // chunk_lines_ before it
  size_t widest_marker_ = 0;
  size_t line_markers_ = 0;       // bytes of the line's inner markers shown
  int64_t markers_left_out_ = 0;  // of the line, past that
  size_t page_markers_ = 0;       // bytes of markers shown on the page
  int64_t markers_cut_from_ = 0;
  // Whether the page shows no more markers; notes the line that begins so.
  bool PageMarkersFull(const StructureLine& line);
};

// Opens the view folder `dir` for the run: pages and the index made for
// `dir` go to the folder opened now, also when it is renamed meanwhile.
// Returns 0 or the errno.
int UseViewFolder(const std::string& dir);

// Removes the hidden files that runs into `dir` left when they were killed
// (their names carry the PID of a process that no longer exists), and
// notes whether it holds any page: pages new to a folder replace nothing.
void RemoveFilesOfEndedRuns(const std::string& dir);

// Removes the index of `dir`. Returns 0 (also when there is none) or the
// errno.
int RemoveIndex(const std::string& dir);

// Removes the hidden files of the pages being written: from a signal
// handler (async-signal-safe), before the program ends part-way.
void RemovePartialPages();

// Writes `dir`/index.html for the pages of one run, fed in order. Rows and
// findings wait in hidden files as they come, so that memory does not grow
// with the number of sources; Finish puts the index together in place of
// any index before. What is left goes with the writer.
class IndexWriter {
 public:
  IndexWriter(std::string dir, const ProcessOptions& options,
              PageAssets assets = PageAssets::kShared);
  ~IndexWriter();
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;

  void Add(const PageSummary& page);
  // Returns "path: reason" on failure, else an empty string.
  std::string Finish();

 private:
  struct Spill;
  std::string dir_;
  const ProcessOptions& options_;
  PageAssets assets_;
  std::unique_ptr<Spill> rows_, findings_;
  size_t sources_ = 0, failed_ = 0, finding_count_ = 0;
  int64_t lines_ = 0, blocks_ = 0, deepest_ = 0;
};

}  // namespace nestmark
