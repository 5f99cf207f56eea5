// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A compile_commands.json read for what each source's own compile line
// makes known: its -D and -U, and the defines of the headers it -includes.
// Nothing is ever run: a `command` is split as a shell would split it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/configuration.h"

namespace nestmark {

struct CompileCommand {
  std::string directory;               // absolute, the entry's own
  std::string file;                    // absolute and lexically normal
  std::vector<std::string> arguments;  // the compiler first
};

class CompileCommands {
 public:
  // Reads FILE, or DIR/compile_commands.json when given a folder. Errors
  // read "PATH:LINE: reason" or "PATH: reason"; an entry that cannot be
  // read is left out, the rest kept.
  std::vector<std::string> Read(const std::string& file_or_dir);
  // The same from text named `path`; relative directories are taken from
  // the folder `path` is in.
  std::vector<std::string> ReadText(const std::string& path,
                                    std::string_view text);
  // The file read (DIR/compile_commands.json for a folder).
  const std::string& path() const { return path_; }
  size_t size() const { return entries_.size(); }
  // The first entry for `source` (absolute, or relative to the working
  // folder), or nullptr.
  const CompileCommand* Find(std::string_view source) const;

 private:
  std::string path_;
  std::vector<CompileCommand> entries_;
  std::unordered_map<std::string, size_t> by_file_;
};

// `command` split into arguments as a POSIX shell splits words: blanks
// between them, single and double quotes and backslashes as sh reads
// them, nothing expanded. False (with `reason`) for an unclosed quote.
bool SplitCommand(std::string_view command, std::vector<std::string>& out,
                  std::string& reason);

// What an entry's compile line makes known, in the order the compiler
// takes it: its -D and -U (and --define-macro, --undefine-macro) in turn,
// then each -include'd header's #define and #undef lines, read as
// --defines-from reads them (found from the entry's directory). Returns the
// errors of headers that cannot be read, "PATH: reason".
std::vector<std::string> AddCompileCommand(Configuration& c,
                                           const CompileCommand& entry);

// The symbols one source is listed under: those given for every source,
// with its own compile line's over them. One for each thread that lists.
class SourceConfiguration {
 public:
  // `given` and `commands` (none: no compile_commands.json) must outlive
  // this.
  SourceConfiguration(const Configuration& given,
                      const CompileCommands* commands)
      : given_(given), commands_(commands), own_(&given) {}
  // Valid until the next call. What cannot be learnt for `source` is
  // added to `errors` as "PATH: reason" and left out.
  const Configuration& For(std::string_view source,
                           std::vector<std::string>& errors);

 private:
  const Configuration& given_;
  const CompileCommands* commands_;
  Configuration own_;
};

// `path` made absolute from `base` (a folder) and lexically normal: no
// "." or ".." parts, no doubled slashes.
std::string AbsoluteNormal(std::string_view path, std::string_view base);

}  // namespace nestmark
