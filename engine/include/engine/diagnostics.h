// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Where a file's brace structure breaks, as the listing sees it: closes with
// no open block, conditionals whose branches change the depth differently,
// and blocks, conditionals or comments still open at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/directive.h"
#include "engine/events.h"
#include "engine/finding_kinds.h"

namespace nestmark {

struct Finding {
  int64_t line = 0;    // 1 for the first line of the file
  int64_t column = 0;  // 1 for a line's first byte; 0: the line as a whole
  FindingKind kind;  // Id(kind) is its stable name, such as "unclosed-block"
  std::string text;
  int64_t related_line = 0;  // a line the finding refers to; 0: none
};

// A depth change as findings write it: +1, 0, -2.
std::string SignedText(int64_t n);
// What an unclosed-block message adds for `depth` blocks open at the end.
std::string UnclosedDetail(int64_t depth);

// Follows one file through the event stream while it is listed. It only
// watches: the listing is the same with or without it.
class StructureWatch {
 public:
  void BeginFile(std::string_view path, const ListState& ctx);
  void Dropped(const char*, const char*) {}
  void LineStart(const char* b, int64_t number, int64_t) {
    line_ = number;
    line_begin_ = b;
  }
  void Directive(const DirectiveLine& d);
  void Piece(std::string_view, const char*, const char*) {}
  void Opened(const char* at);
  void Closed(const char* at);
  void CommentOpened(const char* at) {
    comment_line_ = line_;
    comment_column_ = Column(at);
  }
  void Note(NoteKind, const char*) {}
  void LineEnd(const char*) {}
  // After the last line: the findings about what is left open.
  void EndFile();

  std::vector<Finding> findings;

 private:
  int64_t Column(const char* at) const { return at - line_begin_ + 1; }
  struct Group {
    int64_t line;                  // of the directive that forked
    int64_t column;                // of its '#'
    int64_t start_depth;           // the depth there
    std::vector<int64_t> changes;  // of every branch ended so far
  };
  struct Place {
    int64_t line = 0, column = 0;
  };
  const ListState* ctx_ = nullptr;
  const char* line_begin_ = nullptr;
  int64_t line_ = 0;
  bool underflow_seen_ = false;
  int64_t comment_line_ = 0;  // 0: carried in from before this file
  int64_t comment_column_ = 0;
  std::vector<Group> groups_;    // one for every slot above 0, oldest first
  std::vector<Place> opened_at_;  // where each block number was given
};

}  // namespace nestmark
