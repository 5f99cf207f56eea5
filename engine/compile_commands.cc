// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/compile_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace nestmark {

namespace {

// Reads a JSON compilation database and turns the entry for one source file into macro settings.
// Reading parses the text, makes each entry's folder and file absolute, splits a shell-style
// command into arguments where no argument list is given, and files the entry under its normalized
// path. A lookup normalizes the source's path the same way, so both sides must go through the same
// function to meet. The entry found then has its macro and forced-header options applied to a
// configuration made afresh for that source. Errors are collected as text, and a bad entry does
// not stop the others.
std::string CurrentFolder() {
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf)) return buf;
  // The result serves as a base for relative paths, so it has to be absolute even when the current
  // folder can't be read.
  return "/";
}

// "/a.json" gives "/", since cutting at the slash would leave an empty string, and "a.json" gives
// ".", which AbsoluteNormal then resolves to its base.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The line of each element of the top-level array, by its first byte: the
// parser gives no positions, and only an entry in error needs one.
std::vector<size_t> ElementLines(std::string_view text) {
  std::vector<size_t> lines;
  size_t line = 1;
  int depth = 0;
  bool want = false;  // the next value begins an element
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    // Tested before the bracket handling below, because an element's own '{' raises the depth to
    // 2. The ']' exception keeps an empty array, or its end, from counting as an element. For "[",
    // newline, "{}," newline, "{}" the lines are 2 and 3.
    if (depth == 1 && want && c != ']') {
      lines.push_back(line);
      want = false;
    }
    // Strings are passed over whole, so that brackets and commas inside them change neither the
    // depth nor the element count.
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '\n') ++line;
      }
    } else if (c == '[' || c == '{') {
      if (++depth == 1) want = true;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 1) {
      want = true;
    }
  }
  return lines;
}

std::string At(const std::string& path, size_t line, std::string_view why) {
  return path + ':' + std::to_string(line) + ": " + std::string(why);
}

}  // namespace

// Works on the text alone: links are not resolved, and ".." simply drops the part before it. With
// base "/a/b", "../c/./d" becomes "/a/c/d"; a ".." at the root is dropped. The base is ignored
// when the path is already absolute.
std::string AbsoluteNormal(std::string_view path, std::string_view base) {
  std::string joined;
  if (path.empty() || path[0] != '/') {
    joined = base;
    joined += '/';
  }
  joined += path;
  // These are views into joined, which must stay unchanged until the result is built.
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view()
                                           : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

// Follows shell quoting without expanding anything: -DA="x y" becomes the one word -DA=x y. On an
// unclosed quote it returns false with the reason set, and out keeps the words split so far, so
// the caller has to discard them.
bool SplitCommand(std::string_view command, std::vector<std::string>& out,
                  std::string& reason) {
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) out.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    // Kept apart from the word's text so that a pair of empty quotes still yields an empty
    // argument.
    in_word = true;
    if (c == '\\') {
      if (i + 1 < command.size()) {
        // Backslash-newline joins; any other byte stands for itself.
        if (command[i + 1] != '\n') word += command[i + 1];
        ++i;
      }
    } else if (c == '\'') {
      const size_t close = command.find('\'', i + 1);
      if (close == std::string_view::npos)
        return reason = "a single quote is not closed", false;
      word.append(command.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '"') {
      size_t j = i + 1;
      for (; j < command.size() && command[j] != '"'; ++j) {
        // Within double quotes a backslash escapes only these.
        if (command[j] == '\\' && j + 1 < command.size() &&
            strchr("\"\\$`\n", command[j + 1])) {
          if (command[j + 1] != '\n') word += command[j + 1];
          ++j;
        } else {
          word += command[j];
        }
      }
      if (j >= command.size())
        return reason = "a double quote is not closed", false;
      i = j;
    } else {
      word += c;
    }
  }
  if (in_word) out.push_back(std::move(word));
  return true;
}

std::vector<std::string> CompileCommands::Read(const std::string& file_or_dir) {
  std::string path = file_or_dir;
  struct stat st;
  // A failed stat is not reported here: the path is used as given, and opening it below gives the
  // error.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    path = (path.ends_with('/') ? path : path + '/') + "compile_commands.json";
  path_ = path;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {path + ": " + std::strerror(errno)};
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return {path + ": " + std::strerror(errno)};
  return ReadText(path, std::move(s).str());
}

std::vector<std::string> CompileCommands::ReadText(const std::string& path,
                                                   std::string_view text) {
  path_ = path;
  entries_.clear();
  by_file_.clear();
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    size_t line = 1;
    // The parser's byte position can lie one past the text when the input ends too early, hence
    // the cap.
    const size_t upto = std::min<size_t>(e.byte, text.size());
    for (size_t i = 0; i < upto; ++i) line += text[i] == '\n';
    return {At(path, line, "not JSON")};
  }
  if (!doc.is_array()) return {At(path, 1, "not a JSON array of entries")};
  const std::string here = AbsoluteNormal(FolderOf(path), CurrentFolder());
  std::vector<std::string> errors;
  std::vector<size_t> lines;
  auto bad = [&](size_t k, std::string_view why) {
    // The text is scanned for lines only at the first bad entry, and the result is reused for
    // later ones.
    if (lines.empty()) lines = ElementLines(text);
    errors.push_back(At(path, k < lines.size() ? lines[k] : 1, why));
  };
  for (size_t k = 0; k < doc.size(); ++k) {
    const nlohmann::json& e = doc[k];
    if (!e.is_object()) {
      bad(k, "an entry is not an object");
      continue;
    }
    // A key whose value is not a string counts as missing.
    auto string_of = [&](const char* key) -> const std::string* {
      auto it = e.find(key);
      return it != e.end() && it->is_string() ? &it->get_ref<const std::string&>()
                                              : nullptr;
    };
    const std::string* dir = string_of("directory");
    const std::string* file = string_of("file");
    if (!dir || !file) {
      bad(k, "an entry without \"directory\" and \"file\"");
      continue;
    }
    CompileCommand cc;
    // A relative folder is taken from the database's own folder, not from where the program runs,
    // and a relative file from the entry's folder.
    cc.directory = AbsoluteNormal(*dir, here);
    cc.file = AbsoluteNormal(*file, cc.directory);
    // An argument list wins over a command. If it is malformed the entry is rejected, without
    // falling back on the command.
    if (auto it = e.find("arguments"); it != e.end()) {
      bool ok = it->is_array();
      for (size_t a = 0; ok && a < it->size(); ++a) {
        ok = (*it)[a].is_string();
        if (ok) cc.arguments.push_back((*it)[a].get<std::string>());
      }
      if (!ok) {
        bad(k, "\"arguments\" is not an array of strings");
        continue;
      }
    } else if (const std::string* command = string_of("command")) {
      std::string reason;
      if (!SplitCommand(*command, cc.arguments, reason)) {
        bad(k, "\"command\": " + reason);
        continue;
      }
    } else {
      bad(k, "an entry without \"arguments\" or \"command\"");
      continue;
    }
    // The index is taken before the push, so it is the position the entry is about to get.
    by_file_.emplace(cc.file, entries_.size());
    entries_.push_back(std::move(cc));
  }
  return errors;
}

// The pointer returned leads into entries_, so it must not be used after another ReadText, which
// clears them.
const CompileCommand* CompileCommands::Find(std::string_view source) const {
  if (entries_.empty()) return nullptr;
  const std::string here = CurrentFolder();
  auto it = by_file_.find(AbsoluteNormal(source, here));
  if (it != by_file_.end()) return &entries_[it->second];
  // Through a link, or a ".." past one: the file as the system names it.
  const std::string named(source);
  // With a null buffer realpath allocates the result, which has to be freed here; it returns null
  // when the file doesn't exist.
  if (char* real = realpath(named.c_str(), nullptr)) {
    it = by_file_.find(real);
    free(real);
    if (it != by_file_.end()) return &entries_[it->second];
  }
  return nullptr;
}

namespace {

// The option's value, joined ("-DX") or the next argument ("-D X"), with
// `i` moved past what it took; nullptr when `args[i]` is not the option.
const std::string* ValueOf(const std::vector<std::string>& args, size_t& i,
                           std::string_view option, std::string& joined) {
  const std::string& arg = args[i];
  if (!std::string_view(arg).starts_with(option)) return nullptr;
  if (arg.size() == option.size()) {
    if (i + 1 >= args.size()) return nullptr;
    return &args[++i];
  }
  std::string_view rest = std::string_view(arg).substr(option.size());
  // The long forms take "=VALUE"; the short ones their value joined.
  if (option.starts_with("--")) {
    // Tells a long option from a longer one with the same start: "--include-directory=x" is not
    // "--include". The rest can't be empty here, as the equal-length case has returned above.
    if (rest[0] != '=') return nullptr;
    rest.remove_prefix(1);
  }
  joined = rest;
  return &joined;
}

}  // namespace

std::vector<std::string> AddCompileCommand(Configuration& c,
                                           const CompileCommand& entry) {
  std::vector<std::string> errors;
  std::vector<std::string> headers;
  const std::vector<std::string>& args = entry.arguments;
  // The first argument is the compiler itself.
  for (size_t i = 1; i < args.size(); ++i) {
    // A joined value is stored here and pointed to, so it lasts for this argument only.
    std::string joined;
    const std::string& arg = args[i];
    // gcc's "no predefined macros" and clang's precompiled header are not
    // a -U or an -include.
    if (arg == "-undef" || arg.starts_with("-include-")) continue;
    if (const std::string* v = ValueOf(args, i, "-D", joined);
        v || (v = ValueOf(args, i, "--define-macro", joined))) {
      for (std::string& e : AddDefineOption(c, *v)) errors.push_back(std::move(e));
    } else if ((v = ValueOf(args, i, "-U", joined)) ||
               (v = ValueOf(args, i, "--undefine-macro", joined))) {
      for (std::string& e : AddUndefineOption(c, *v))
        errors.push_back(std::move(e));
    } else if ((v = ValueOf(args, i, "--include", joined)) ||
               (v = ValueOf(args, i, "-include", joined)) ||
               (v = ValueOf(args, i, "--imacros", joined)) ||
               (v = ValueOf(args, i, "-imacros", joined))) {
      headers.push_back(AbsoluteNormal(*v, entry.directory));
    }
  }
  // Headers wait until every -D and -U has been applied, wherever they stood on the command line,
  // as gcc does.
  for (const std::string& h : headers)
    for (std::string& e : AddDefinesFile(c, h)) errors.push_back(std::move(e));
  return errors;
}

const Configuration& SourceConfiguration::For(
    std::string_view source, std::vector<std::string>& errors) {
  if (!commands_) return given_;
  // Started over for each source, so one file's options don't reach the next. A reference returned
  // by an earlier call therefore shows the new contents.
  own_ = Configuration(&given_);
  const CompileCommand* entry = commands_->Find(source);
  if (!entry) {
    // An unreadable database has told its own error already.
    if (commands_->size() > 0)
      errors.push_back(std::string(source) + ": no entry in " +
                       commands_->path());
    return given_;
  }
  for (std::string& e : AddCompileCommand(own_, *entry))
    errors.push_back(std::move(e));
  return own_;
}

}  // namespace nestmark
