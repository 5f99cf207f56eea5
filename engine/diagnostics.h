// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Where a file's brace structure breaks, as the listing sees it: closes with
// no open block, conditionals whose branches change the depth differently,
// and blocks, conditionals or comments still open at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/directive.h"

namespace nestmark {

struct Context;

struct Finding {
  int64_t line;  // 1 for the first line of the file
  std::string text;
};

// Follows one file through the engine's events while it is listed. It only
// watches: the listing is the same with or without it.
class StructureWatch {
 public:
  // A new file; `in_comment` is whether it starts inside a block comment.
  void Start(bool in_comment);
  void NewLine() { ++line_; }
  void BeforeDirective(const Context& ctx, DirectiveAction action);
  void Opened(const Context& ctx);
  void Closed(const Context& ctx);
  void CommentOpened() { comment_line_ = line_; }
  // After the last line: the findings about what is left open.
  void Finish(const Context& ctx);

  std::vector<Finding> findings;

 private:
  struct Group {
    int64_t line;                  // of the directive that forked
    int64_t start_depth;           // the depth there
    std::vector<int64_t> changes;  // of every branch ended so far
  };
  int64_t line_ = 0;
  bool underflow_seen_ = false;
  int64_t comment_line_ = 0;        // 0: carried in from before this file
  std::vector<Group> groups_;       // one for every slot above 0, oldest first
  std::vector<int64_t> opened_at_;  // line where each block number was given
};

}  // namespace nestmark
