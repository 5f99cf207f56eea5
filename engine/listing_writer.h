// Writes listing lines to the result file: CR LF after every line, every LF
// inside a line written as CR LF, and a flush after every line or in blocks.
#pragma once

#include <string>
#include <string_view>

#include "engine/context.h"

namespace nestmark {

enum class FlushMode {
  kEveryLine,  // one write per listing line, the moment it is complete
  kBlocks,     // whole lines, written in large blocks
};

class ListingWriter {
 public:
  // Writes to `fd`; fd -1 discards everything. `buffer` is reused scratch.
  ListingWriter(int fd, FlushMode mode, const ProcessOptions& options,
                std::string& buffer);
  ~ListingWriter() { Flush(); }
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;

  // One body line: the marker, the spaces, the text [b, e).
  void Piece(std::string_view marker, const char* b, const char* e) {
    if (convert_marker_)
      AppendConverted(marker);
    else
      buf_.append(marker);
    buf_.append(static_cast<size_t>(spaces_), ' ');
    buf_.append(b, e);
    EndLine();
  }

  // A header or trailer line.
  void TextLine(std::string_view text) {
    AppendConverted(text);
    EndLine();
  }

  // Writes what is buffered. False once any write has failed; all output
  // after a failure is dropped.
  bool Flush();
  int error() const { return error_; }

 private:
  void EndLine() {
    buf_.append("\r\n", 2);
    if (mode_ == FlushMode::kEveryLine || buf_.size() >= kBlockSize) Flush();
  }
  void AppendConverted(std::string_view text);

  static constexpr size_t kBlockSize = 128 * 1024;
  int fd_;
  FlushMode mode_;
  int spaces_;
  bool convert_marker_;
  int error_ = 0;
  std::string& buf_;
};

}  // namespace nestmark
