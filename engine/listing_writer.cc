#include "engine/listing_writer.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace nestmark {

ListingWriter::ListingWriter(int fd, FlushMode mode,
                             const ProcessOptions& options, std::string& buffer)
    : fd_(fd),
      mode_(mode),
      spaces_(options.SpaceCount > 0 ? options.SpaceCount : 0),
      convert_marker_(options.MarkerChar == '\n'),
      buf_(buffer) {
  buf_.clear();
}

void ListingWriter::AppendConverted(std::string_view text) {
  while (!text.empty()) {
    const void* lf = memchr(text.data(), '\n', text.size());
    if (!lf) {
      buf_.append(text);
      return;
    }
    size_t n = static_cast<size_t>(static_cast<const char*>(lf) - text.data());
    buf_.append(text.data(), n);
    buf_.append("\r\n", 2);
    text.remove_prefix(n + 1);
  }
}

bool ListingWriter::Flush() {
  const char* p = buf_.data();
  size_t left = buf_.size();
  while (left > 0 && fd_ >= 0 && error_ == 0) {
    ssize_t n = write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
    } else if (n == 0) {
      error_ = EIO;  // no progress: never spin on a device that takes nothing
    } else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  buf_.clear();
  return error_ == 0;
}

}  // namespace nestmark
