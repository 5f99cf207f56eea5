// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "views/html_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "engine/identity.h"
#include "engine/listing_writer.h"
#include "engine/settings.h"
#include "engine/simd.h"
#include "html_assets.h"
#include "text/path_error.h"
#include "text/utf8.h"

namespace nestmark {

namespace {

// What a byte needs in HTML: 0 nothing, 1 an entity, 2 a control picture,
// 3 a look at the UTF-8 sequence it begins. In an element's text only & and
// < are markup; an attribute value (and the title) escapes > and " too.
struct HtmlByteClasses {
  unsigned char c[256];
};
constexpr HtmlByteClasses MakeByteClasses(bool attribute) {
  HtmlByteClasses t{};
  for (int i = 0; i < 256; ++i)
    t.c[i] = i < 0x20 && i != '\t' ? 2 : i == 0x7F ? 2 : i >= 0x80 ? 3 : 0;
  t.c[static_cast<unsigned char>('&')] = 1;
  t.c[static_cast<unsigned char>('<')] = 1;
  if (attribute) {
    t.c[static_cast<unsigned char>('>')] = 1;
    t.c[static_cast<unsigned char>('"')] = 1;
  }
  return t;
}
constexpr HtmlByteClasses kTextClass = MakeByteClasses(false);
constexpr HtmlByteClasses kAttributeClass = MakeByteClasses(true);

// Characters that are valid UTF-8 but would hide, join or reorder text:
// C1 controls, bidirectional controls, zero widths, invisible fillers.
bool IsHiddenChar(uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0xAD || c == 0x34F || c == 0x61C ||
         c == 0x115F || c == 0x1160 || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0x3164 ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
         (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF);
}

// The controls' names, 0x00 to 0x1F and then DEL.
constexpr const char* kControlNames[33] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "DEL"};

void AppendHex(std::string& out, uint32_t v, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) out += kHex[(v >> (4 * i)) & 0xF];
}

void AppendNumber(std::string& out, int64_t v) {
  char d[24];
  out.append(d, std::to_chars(d, d + sizeof d, v).ptr);
}

template <bool kBadges>
void AppendText(std::string& out, const char* b, const char* e) {
  const auto* p = reinterpret_cast<const unsigned char*>(b);
  const auto* end = reinterpret_cast<const unsigned char*>(e);
  constexpr const char* kOpen = kBadges ? "<i>" : "";
  constexpr const char* kClose = kBadges ? "</i>" : "";
  constexpr const HtmlByteClasses& kByteClass =
      kBadges ? kTextClass : kAttributeClass;
  while (p < end) {
    const unsigned char* run = p;
    const char* from = reinterpret_cast<const char*>(p);
    const char* to = reinterpret_cast<const char*>(end);
    p = reinterpret_cast<const unsigned char*>(
        kBadges ? html_detail::SkipPlainText(from, to)
                : html_detail::SkipPlain(from, to));
    out.append(reinterpret_cast<const char*>(run),
               static_cast<size_t>(p - run));
    if (p == end) break;
    const unsigned char c = *p;
    switch (kByteClass.c[c]) {
      case 1:
        out += c == '&'   ? "&amp;"
               : c == '<' ? "&lt;"
               : c == '>' ? "&gt;"
                          : "&quot;";
        ++p;
        break;
      case 2: {
        if (kBadges) {
          // A badge with the control's name, which needs no font that
          // has the control pictures.
          out += kOpen;
          out += kControlNames[c == 0x7F ? 32 : c];
          out += kClose;
        } else {
          // U+2400 + c, or U+2421 for DEL: three bytes of UTF-8.
          const uint32_t pic = c == 0x7F ? 0x2421 : 0x2400 + c;
          out += static_cast<char>(0xE2);
          out += static_cast<char>(0x80 | ((pic >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (pic & 0x3F));
        }
        ++p;
        break;
      }
      default: {
        uint32_t cp = 0;
        const size_t n = DecodeUtf8(p, end, cp);
        if (n == 0) {
          out += kOpen;
          out += "\\x";
          AppendHex(out, c, 2);
          out += kClose;
          ++p;
        } else if (IsHiddenChar(cp)) {
          out += kOpen;
          out += "U+";
          AppendHex(out, cp, cp > 0xFFFF ? 5 : 4);
          out += kClose;
          p += n;
        } else {
          out.append(reinterpret_cast<const char*>(p), n);
          p += n;
        }
      }
    }
  }
}

// The digits of a block number, as its marker level writes it.
size_t Digits(int64_t n) {
  size_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

// From this many levels on, a marker's numbers each stand in a <b> of their
// own (class "d"), so that the page can show the outer and inner ones and
// hide the middle; shorter markers are plain text, whose level a click finds
// from where it falls.
constexpr size_t kSplitLevels = 6;

// A marker as HTML: `mc_html` is the marker character as HTML. With a digit
// for the marker character the numbers cannot be told apart, and the marker
// is plain text; so is a short one whose character needs no badge.
//
// Performance-critical: the marker of every brace. The marker is each
// level's digits and the marker character, so its digits are taken as they
// stand, written from the innermost level back.
void AppendMarker(std::string& out, std::string_view marker,
                  const BraStake& state, char mc, std::string_view mc_html,
                  int spaces) {
  size_t levels = 0, bytes = 0;
  state.EachLevelInward([&](int64_t n) {
    ++levels;
    bytes += Digits(n) + 1;
  });
  const bool badge = !mc_html.empty() && mc_html[0] == '<';
  if ((mc >= '0' && mc <= '9') || bytes != marker.size() ||
      (levels < kSplitLevels && !badge)) {
    out += "<u>";
    AppendText<true>(out, marker.data(), marker.data() + marker.size());
  } else {
    out += levels >= kSplitLevels ? "<u class=d>" : "<u>";
    const size_t from = out.size();
    out.resize(from + levels * (7 + mc_html.size()) + bytes - levels);
    char* w = out.data() + out.size();
    const char* m = marker.data() + marker.size();
    auto put = [&](const char* p, size_t n) {
      w -= n;
      memcpy(w, p, n);
    };
    state.EachLevelInward([&](int64_t n) {
      const size_t d = Digits(n);
      m -= d + 1;
      put(mc_html.data(), mc_html.size());
      put("</b>", 4);
      put(m, d);
      put("<b>", 3);
    });
  }
  out.append(static_cast<size_t>(spaces), ' ');
  out += "</u>";
}

mode_t CreationMode() {
  static const mode_t mode = [] {
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
  }();
  return mode;
}

// Writes all of `bytes` to `fd`. Returns 0 or the errno.
int WriteAll(int fd, std::string_view bytes) {
  iovec all{const_cast<char*>(bytes.data()), bytes.size()};
  return WriteFully(fd, &all, 1);
}

// FNV-1a, 64 bits, as 16 hexadecimal digits.
std::string HexDigest(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  std::string out;
  AppendHex(out, static_cast<uint32_t>(h >> 32), 8);
  AppendHex(out, static_cast<uint32_t>(h), 8);
  return out;
}

// The shared files' contents and names: one script for the pages and the
// index, one style. A name changes with its content, so that a page left
// from an older run keeps the files it was made with.
struct SharedAssets {
  std::string script, script_name, style_name;
};

const SharedAssets& Shared() {
  static const SharedAssets assets = [] {
    SharedAssets a;
    a.script = std::string(kViewJs) + "\n" + kIndexJs;
    a.script_name = "view-" + HexDigest(a.script) + ".js";
    a.style_name = "view-" + HexDigest(kViewCss) + ".css";
    return a;
  }();
  return assets;
}

void AppendHead(std::string& out, std::string_view title, PageAssets assets,
                const char* js_hash) {
  const bool inline_assets = assets == PageAssets::kInline;
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  // Nothing but the view's own style and script may run or load: inline,
  // those of these digests; shared, the files beside the page.
  out +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
      "'none'; style-src ";
  out += inline_assets ? "'" + std::string(kViewCssHash) + "'" : "'self'";
  out += "; script-src ";
  out += inline_assets ? "'" + std::string(js_hash) + "'" : "'self'";
  out +=
      "; img-src data:\">\n<meta name=\"viewport\" "
      "content=\"width=device-width, initial-scale=1\">\n<meta name=\"generator\" "
      "content=\"";
  out += kAuthorCredit;
  out += "\">\n<title>";
  AppendPlainText(out, title);
  if (inline_assets) {
    out += "</title>\n<style>";
    out += kViewCss;
    out += "</style>\n</head>\n";
  } else {
    out += "</title>\n<link rel=\"stylesheet\" href=\"";
    out += Shared().style_name;
    out += "\">\n</head>\n";
  }
}

// The page's script, at the end of its body.
void AppendScript(std::string& out, PageAssets assets, const char* script) {
  if (assets == PageAssets::kInline) {
    out += "<script>";
    out += script;
    out += "</script>\n";
  } else {
    out += "<script src=\"";
    out += Shared().script_name;
    out += "\"></script>\n";
  }
}

// The listing settings the markers were made with, for the page's header.
// By the settings' descriptions: "marker ':' (58), 0 spaces".
std::string SettingsText(const ProcessOptions& o) {
  std::string s;
  for (const ListingSetting& d : kListingSettings) {
    if (d.page_label.empty()) continue;
    const int v = d.get(o);
    if (d.kind == SettingKind::kFlag && !v) continue;
    if (!s.empty()) s += ", ";
    switch (d.kind) {
      case SettingKind::kByte: {
        const char c = static_cast<char>(v);
        s += d.page_label;
        s += " '";
        AppendPlainText(s, std::string_view(&c, 1));
        s += "' (";
        AppendNumber(s, v);
        s += ")";
        break;
      }
      case SettingKind::kNumber:
        AppendNumber(s, v);
        s += " ";
        s += d.page_label;
        if (v != 1) s += "s";
        break;
      case SettingKind::kFlag:
      case SettingKind::kChoice: s += d.page_label; break;
    }
  }
  return s;
}

constexpr int64_t kChunkLines = 256;
constexpr size_t kFlushAt = 256 * 1024;
// Of the markers shown inside one line.
constexpr size_t kLineMarkerBytes = 64 * 1024;
constexpr std::string_view kMarkersCutText =
    "<i>from this line on the page leaves out the markers: it shows 16 MiB "
    "of them at most; the listing has them</i>";
// Of the markers shown on one page (as the texts above and below say): 2,000
// lines, each a level deeper than the one before, show that much.
constexpr size_t kPageMarkerBytes = 16 << 20;

}  // namespace

namespace html_detail {

template <bool kAttribute>
const char* SkipBytewise(const char* b, const char* e) {
  const HtmlByteClasses& classes = kAttribute ? kAttributeClass : kTextClass;
  while (b < e && classes.c[static_cast<unsigned char>(*b)] == 0) ++b;
  return b;
}

// Performance-critical: nearly every byte of every page passes here.
template <bool kAttribute>
const char* Skip(const char* b, const char* e) {
#if defined(NESTMARK_SSE2)
  const __m128i space = _mm_set1_epi8(0x20), tab = _mm_set1_epi8('\t'),
                amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'),
                gt = _mm_set1_epi8('>'), quote = _mm_set1_epi8('"'),
                del = _mm_set1_epi8(0x7F);
  while (e - b >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // Signed: below 0x20 takes the controls and every byte from 0x80.
    const __m128i controls =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, tab), _mm_cmplt_epi8(v, space));
    __m128i marks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)),
        _mm_cmpeq_epi8(v, del));
    if (kAttribute)
      marks = _mm_or_si128(
          marks, _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, quote)));
    const int hit = _mm_movemask_epi8(_mm_or_si128(controls, marks));
    if (hit != 0) return b + __builtin_ctz(static_cast<unsigned>(hit));
    b += 16;
  }
#endif
  return SkipBytewise<kAttribute>(b, e);
}

const char* SkipPlainBytewise(const char* b, const char* e) {
  return SkipBytewise<true>(b, e);
}
const char* SkipPlain(const char* b, const char* e) { return Skip<true>(b, e); }
const char* SkipPlainTextBytewise(const char* b, const char* e) {
  return SkipBytewise<false>(b, e);
}
const char* SkipPlainText(const char* b, const char* e) {
  return Skip<false>(b, e);
}

}  // namespace html_detail

void AppendSourceText(std::string& out, const char* b, const char* e) {
  AppendText<true>(out, b, e);
}

void AppendPlainText(std::string& out, std::string_view text) {
  AppendText<false>(out, text.data(), text.data() + text.size());
}

std::string PageName(std::string_view path) {
  // FNV-1a, 64 bits, over every byte of the path.
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : path) h = (h ^ c) * 0x100000001b3ull;
  // The readable part: the end of the path, which names the file.
  constexpr size_t kKeep = 60;
  std::string_view tail =
      path.size() > kKeep ? path.substr(path.size() - kKeep) : path;
  std::string name;
  for (unsigned char c : tail) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    name += keep ? static_cast<char>(c) : '_';
  }
  // Not hidden, and not taken for an option in a shell.
  size_t start = name.find_first_not_of("._-");
  name = start == std::string::npos ? "source" : name.substr(start);
  name += '-';
  AppendHex(name, static_cast<uint32_t>(h >> 32), 8);
  AppendHex(name, static_cast<uint32_t>(h), 8);
  name += ".html";
  return name;
}

// The hidden files of the pages under way, for a signal handler to remove:
// each slot holds its own copy of the name and the folder it is in, so that
// the handler never reads memory another thread frees. A name that finds no
// slot (more pages at once than slots) is only left behind on a signal.
struct PartialSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a name
  int dir = AT_FDCWD;
  char path[PATH_MAX];
};

namespace {

// The view folder opened at the start of the run, which its pages and
// index go to by name relative to it, also when it is renamed meanwhile.
// Set before any page is made, then only read.
std::string folder_path;
int folder_fd = -1;
// Whether the view folder held any page when the run began: when it held
// none, a page's name is new and nothing need be removed before it.
bool folder_had_pages = true;

// The descriptor that names in `dir` are relative to, and a file's name
// there.
int FolderFd(const std::string& dir) {
  return folder_fd >= 0 && dir == folder_path ? folder_fd : AT_FDCWD;
}
std::string InFolder(const std::string& dir, const std::string& name) {
  return FolderFd(dir) == AT_FDCWD ? dir + "/" + name : name;
}

PartialSlot partial_slots[256];
// Set once the program ends part-way: a page made after that removes its
// file itself.
std::atomic<bool> pages_ending{false};
// Pages between holding their name and looking at pages_ending.
std::atomic<int> pages_being_made{0};

PartialSlot* HoldPartial(int dir, const std::string& path) {
  if (path.size() >= sizeof PartialSlot::path) return nullptr;
  for (PartialSlot& slot : partial_slots) {
    int expected = 0;
    if (!slot.state.compare_exchange_strong(expected, 1)) continue;
    slot.dir = dir;
    memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(2);
    return &slot;
  }
  return nullptr;
}

void DropPartial(PartialSlot*& slot) {
  if (slot) slot->state.store(0);
  slot = nullptr;
}

}  // namespace

void RemovePartialPages() {
  pages_ending.store(true);
  // A page whose file is being made sees the flag, or is seen here: wait a
  // moment for those under way (nanosleep may be called from a handler).
  for (int waited = 0; pages_being_made.load() > 0 && waited < 1000; ++waited) {
    timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
  for (PartialSlot& slot : partial_slots)
    if (slot.state.load() == 2) unlinkat(slot.dir, slot.path, 0);
}

int UseViewFolder(const std::string& dir) {
  // With few descriptors (ulimit -n 5: the standard three, the result and
  // a source) the folder is named by its path instead of holding one.
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 16) return 0;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  if (folder_fd >= 0) close(folder_fd);
  folder_path = dir;
  folder_fd = fd;
  return 0;
}

namespace {

// The PID in a hidden page name .NAME.html.PID-N; 0 when it is none.
pid_t PidOfHidden(std::string_view name) {
  const size_t dash = name.rfind('-');
  const size_t dot = name.rfind('.', dash);
  if (name.size() < 2 || name[0] != '.' || dash == std::string_view::npos ||
      dot == std::string_view::npos || dot < 6 ||
      name.substr(dot - 5, 5) != ".html" || dash + 1 == name.size())
    return 0;
  for (char c : name.substr(dash + 1))
    if (c < '0' || c > '9') return 0;
  pid_t pid = 0;
  const char* b = name.data() + dot + 1;
  const char* e = name.data() + dash;
  if (std::from_chars(b, e, pid).ptr != e || pid <= 0) return 0;
  return pid;
}

}  // namespace

void RemoveFilesOfEndedRuns(const std::string& dir) {
  const int at = FolderFd(dir);
  const int fd = openat(at, at == AT_FDCWD ? dir.c_str() : ".",
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return;
  }
  bool pages = false;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    pages |= name[0] != '.' && name.ends_with(".html") && name != "index.html";
    const pid_t pid = PidOfHidden(e->d_name);
    // Only a run that no longer exists: a live one's files are under way.
    if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
      unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
  if (dir == folder_path) folder_had_pages = pages;
}

namespace {

// Makes the hidden file `dir`/.`name`.PID-N for writing, its name (see
// InFolder) in `tmp` and in `slot`. The name is held for RemovePartialPages before the file
// exists, so that a signal at any point finds every file made: none is made
// once the program ends, and one made meanwhile is removed by its maker.
// Returns the descriptor, or -1 with errno set.
int MakeHiddenFile(const std::string& dir, const std::string& name,
                   std::string& tmp, PartialSlot*& slot) {
  static std::atomic<uint64_t> made{0};
  int fd;
  for (;;) {
    pages_being_made.fetch_add(1);
    // Once the program ends, no file is made: one made now might be left
    // behind by the exit, before its maker could see the flag and remove it.
    if (pages_ending.load()) {
      pages_being_made.fetch_sub(1);
      errno = ECANCELED;
      return -1;
    }
    tmp = InFolder(dir, "." + name + "." + std::to_string(getpid()) + "-" +
                            std::to_string(made.fetch_add(1)));
    slot = HoldPartial(FolderFd(dir), tmp);
    fd = openat(FolderFd(dir), tmp.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) break;
    const int err = errno;
    DropPartial(slot);
    pages_being_made.fetch_sub(1);
    if (err != EEXIST) {
      errno = err;
      return -1;
    }
  }
  if (pages_ending.load()) unlinkat(FolderFd(dir), tmp.c_str(), 0);
  pages_being_made.fetch_sub(1);
  fchmod(fd, CreationMode());
  return fd;
}

}  // namespace

std::string WriteSharedAssets(const std::string& dir) {
  const SharedAssets& a = Shared();
  const std::pair<const std::string&, std::string_view> files[] = {
      {a.script_name, a.script}, {a.style_name, kViewCss}};
  for (const auto& [name, content] : files) {
    const std::string path = dir + "/" + name;
    const int at = FolderFd(dir);
    const std::string here = InFolder(dir, name);
    // The name says the content: a file of the same size is the same file.
    struct stat st;
    if (fstatat(at, here.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) &&
        static_cast<size_t>(st.st_size) == content.size())
      continue;
    std::string tmp;
    PartialSlot* slot = nullptr;
    const int fd = MakeHiddenFile(dir, name, tmp, slot);
    if (fd < 0) return PathError(path, errno);
    int err = WriteAll(fd, content);
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && renameat(at, tmp.c_str(), at, here.c_str()) != 0)
      err = errno;
    if (err != 0) unlinkat(at, tmp.c_str(), 0);
    DropPartial(slot);
    if (err != 0) return PathError(path, err);
  }
  return {};
}

bool PageWriter::MakeFile() {
  fd_ = MakeHiddenFile(dir_, name_, tmp_, partial_);
  open_errno_ = fd_ < 0 ? errno : 0;
  return fd_ >= 0;
}

PageWriter::PageWriter(const std::string& dir, const std::string& name,
                       const std::string& source, const ProcessOptions& options,
                       bool in_memory, PageAssets assets,
                       const std::vector<std::string>* configuration)
    : in_memory_(in_memory),
      assets_(assets),
      dir_(dir),
      name_(name),
      spaces_(options.SpaceCount),
      marker_char_(static_cast<char>(options.MarkerChar)) {
  AppendText<true>(marker_char_html_, &marker_char_, &marker_char_ + 1);
  // The page's file is made last: nothing that can throw comes after it
  // here, where no destructor would remove it.
  buf_.reserve(kFlushAt + 64 * 1024);
  AppendHead(buf_, source, assets, kViewJsHash);
  buf_ +=
      "<body>\n<header id=\"bar\"><a href=\"index.html\">All sources</a>"
      "<h1>";
  AppendSourceText(buf_, source.data(), source.data() + source.size());
  buf_ +=
      // The tools, the same on every page, are the script's.
      "</h1><span id=\"stats\"></span>\n<span class=\"legend\">";
  buf_ += SettingsText(options);
  buf_ +=
      " · branch slot: <q class=\"k1\">1</q><q class=\"k2\">1</q>"
      "<q class=\"k3\">2</q><q class=\"k4\">2</q> (alternatives shaded "
      "apart)</span>";
  if (configuration && !configuration->empty()) {
    // Which build the dimmed lines are left out of.
    buf_ += "\n<span id=\"config\">Configuration: ";
    for (size_t i = 0; i < configuration->size(); ++i) {
      if (i) buf_ += ", ";
      const std::string& c = (*configuration)[i];
      AppendSourceText(buf_, c.data(), c.data() + c.size());
    }
    buf_ +=
        " · lines it leaves out are dimmed <label><input id=\"inactive\" "
        "type=\"checkbox\"> hide them</label></span>";
  }
  buf_ += "</header>\n<main id=\"code\">\n";
  if (!in_memory && !MakeFile())
    error_ = PathError(dir + "/" + name, open_errno_);
}

PageWriter::~PageWriter() {
  if (fd_ >= 0) close(fd_);
  if (partial_) unlinkat(FolderFd(dir_), tmp_.c_str(), 0);
  DropPartial(partial_);
}

void PageWriter::Flush(size_t keep_from) {
  if (in_memory_) return;  // written whole at Commit
  const size_t n = std::min(keep_from, buf_.size());
  if (fd_ >= 0 && error_.empty()) {
    if (int err = WriteAll(fd_, {buf_.data(), n}); err != 0)
      error_ = PathError(dir_ + "/" + name_, err);
  }
  buf_.erase(0, n);
  line_start_ -= std::min(line_start_, n);
}

bool PageWriter::PageMarkersFull(const StructureLine& line) {
  if (page_markers_ < kPageMarkerBytes) return false;
  if (markers_cut_from_ == 0) markers_cut_from_ = line.number;
  return true;
}

void PageWriter::Piece(const StructureLine& line, std::string_view marker,
                       const BraStake& state, size_t offset) {
  if (page_markers_ < kPageMarkerBytes)
    widest_marker_ = std::max(widest_marker_, marker.size());
  if (line.pieces > 1) {
    // The gutter's marker left out as empty keeps its place, so that the
    // markers inside the line are not taken for it.
    if (gutter_left_out_) {
      buf_.insert(gutter_at_, "<u></u>");
      gutter_left_out_ = false;
    }
    AppendSourceText(buf_, line.begin + at_, line.begin + offset);
    at_ = offset;
    // A long line deep in blocks repeats its marker at every brace, which
    // grows with the square of the line: past a point only the text shows.
    if (line_markers_ < kLineMarkerBytes && !PageMarkersFull(line)) {
      AppendMarkerOf(marker, state);
      line_markers_ += marker.size();
      page_markers_ += marker.size();
    } else {
      ++markers_left_out_;
    }
    if (buf_.size() >= kFlushAt) Flush();
    return;
  }
  at_ = 0;
  line_markers_ = 0;
  markers_left_out_ = 0;
  // Where the line starts, to take it back should it prove to be the empty
  // line after the source's final newline.
  line_start_ = buf_.size();
  line_chunk_ = chunk_lines_;
  if (chunk_lines_ == 0) buf_ += "<div class=\"k\">\n";
  // No id: the page's script numbers the lines, which saves a tenth of the
  // page.
  buf_ += "<p";
  const char directive = line.directive == DirectiveAction::kFork ? 'F'
                         : line.directive == DirectiveAction::kRestore ||
                                 line.directive == DirectiveAction::kKeepRestore
                             ? 'R'
                         : line.directive == DirectiveAction::kMerge ? 'M'
                                                                     : 0;
  // Under a configuration: x, a line left out; Y and N, a directive whose
  // branch is compiled or not; its title says why.
  const char branch = line_branch_ == BranchActivity::kActive     ? 'Y'
                      : line_branch_ == BranchActivity::kInactive ? 'N'
                                                                  : 0;
  if (line.slot > 0 || directive || line_ruled_out_ || branch) {
    buf_ += " class=\"";
    const size_t classes = buf_.size();
    if (line.slot > 0) {
      // Six hues by slot, two shades by alternative.
      buf_ += 'k';
      AppendNumber(buf_, 1 + ((line.slot - 1) % 6) * 2 + (line.ordinal & 1));
    }
    for (const char c : {directive, line_ruled_out_ ? 'x' : '\0', branch}) {
      if (!c) continue;
      if (buf_.size() > classes) buf_ += ' ';
      buf_ += c;
    }
    // One class needs no quotes.
    if (buf_.find(' ', classes) == std::string::npos)
      buf_.erase(classes - 1, 1);
    else
      buf_ += '"';
  }
  if (!line_why_.empty()) {
    buf_ += " title=\"";
    AppendPlainText(buf_, line_why_);
    buf_ += '"';
  }
  line_ruled_out_ = false;
  line_branch_ = BranchActivity::kUnknown;
  line_why_.clear();
  if (line.slot > 0 || directive) {
    buf_ += "><q>";
    if (line.slot > 0) AppendNumber(buf_, line.slot);
    buf_ += "</q>";
  } else {
    buf_ += '>';
  }
  // Lines deep in blocks repeat their markers on every line, which grows
  // with the square of the depth: past a point the gutter stays empty.
  // An empty gutter is left out unless pieces with markers follow.
  gutter_at_ = buf_.size();
  gutter_left_out_ = PageMarkersFull(line) || (marker.empty() && spaces_ == 0);
  if (gutter_left_out_) return;
  AppendMarkerOf(marker, state);
  page_markers_ += marker.size();
}

void PageWriter::LineActivity(bool ruled_out, BranchActivity branch,
                              std::string_view why) {
  line_ruled_out_ = ruled_out;
  line_branch_ = branch;
  line_why_.assign(why);
}

void PageWriter::AppendMarkerOf(std::string_view marker,
                                const BraStake& state) {
  if (marker != marker_seen_ || marker_html_.empty()) {
    marker_seen_.assign(marker);
    marker_html_.clear();
    AppendMarker(marker_html_, marker, state, marker_char_, marker_char_html_,
                 spaces_);
  }
  buf_ += marker_html_;
}

void PageWriter::EndLine(const StructureLine& line, std::string_view dropped,
                         bool dropped_cut) {
  AppendSourceText(buf_, line.begin + at_, line.end);
  if (markers_left_out_ > 0) {
    buf_ += "<i>the markers of ";
    AppendNumber(buf_, markers_left_out_);
    buf_ +=
        " more pieces of this line are left out here; the listing has "
        "them</i>";
  }
  if (line.number == markers_cut_from_ && line.number != 0)
    buf_ += kMarkersCutText;
  if (!dropped.empty()) {
    // What the listing leaves out: a NUL and the rest of its line.
    buf_ += "<del>";
    AppendSourceText(buf_, dropped.data(), dropped.data() + dropped.size());
    if (dropped_cut) buf_ += "<i>\u2026</i>";
    buf_ += "</del>";
  }
  // The next <p> or </div> ends the paragraph; a newline at the end of a
  // preformatted block adds no line.
  buf_ += '\n';
  if (++chunk_lines_ == kChunkLines) {
    buf_ += "</div>\n";
    chunk_lines_ = 0;
  }
  last_empty_ = line.begin == line.end && dropped.empty();
  lines_ = line.number;
  // An empty line stays in the buffer until the next line shows it is not
  // the last; what comes before it goes.
  if (buf_.size() >= kFlushAt) Flush(last_empty_ ? line_start_ : buf_.size());
}

}  // namespace nestmark

namespace nestmark {

namespace {

void AppendSummaryText(std::string& out, int64_t lines, int64_t blocks,
                       int64_t deepest, size_t findings) {
  AppendNumber(out, lines);
  out += lines == 1 ? " line, " : " lines, ";
  AppendNumber(out, blocks);
  out += blocks == 1 ? " block, " : " blocks, ";
  out += "deepest nesting ";
  AppendNumber(out, deepest);
  out += ", ";
  AppendNumber(out, static_cast<int64_t>(findings));
  out += findings == 1 ? " finding" : " findings";
}

}  // namespace

// One number of a list in the page's data, flushing as it goes: pages of
// large sources hold millions of them.
void PageWriter::PutNumber(int64_t v, bool& first) {
  if (!first) buf_ += ',';
  first = false;
  AppendNumber(buf_, v);
  if (buf_.size() >= kFlushAt) Flush();
}

void PageWriter::Finish(const StructureRecorder& rec,
                        const std::vector<Finding>& findings) {
  // The end of the source's last line is no line of its own: the empty
  // line the listing shows after a final newline is left out.
  size_t pieces = rec.piece_blocks.size();
  if (last_empty_ && lines_ > 1) {
    buf_.resize(line_start_);
    chunk_lines_ = line_chunk_;
    --lines_;
    pieces -= rec.line_pieces.back();
  }
  if (chunk_lines_ != 0) buf_ += "</div>\n";
  chunk_lines_ = 0;
  buf_ += "</main>\n<footer><p id=\"summary\">";
  AppendSummaryText(buf_, lines_, static_cast<int64_t>(rec.blocks.size()),
                    rec.deepest, findings.size());
  buf_ += ".</p>\n";
  if (markers_cut_from_ != 0) {
    buf_ += "<p>The markers are left out from <a href=\"#";
    AppendNumber(buf_, markers_cut_from_);
    buf_ += "\">line ";
    AppendNumber(buf_, markers_cut_from_);
    buf_ += "</a> on: a page shows 16 MiB of them at most. The listing has "
            "them.</p>\n";
  }
  if (!findings.empty()) {
    buf_ += "<ol id=\"findings\">\n";
    for (const Finding& f : findings) {
      buf_ += "<li data-line=\"";
      AppendNumber(buf_, f.line);
      buf_ += "\"><a href=\"#";
      AppendNumber(buf_, f.line);
      buf_ += "\">line ";
      AppendNumber(buf_, f.line);
      buf_ += "</a>: ";
      AppendSourceText(buf_, f.text.data(), f.text.data() + f.text.size());
      buf_ += "</li>\n";
    }
    buf_ += "</ol>\n";
  }
  buf_ += "</footer>\n";
  // Numbers only: nothing of the source reaches a script.
  buf_ += "<script type=\"application/json\" id=\"data\">{\"mw\":";
  AppendNumber(buf_, static_cast<int64_t>(widest_marker_) + spaces_);
  // Most lines have one piece, and lines in a row share their block: the
  // lines with another count as pairs of line and count, the pieces' blocks
  // as pairs of block and run length. Each line, block and opening line as
  // its step from the one before, a block's ends and parent from the block
  // itself: small numbers, few digits.
  buf_ += ",\"n\":";
  AppendNumber(buf_, lines_);
  bool first = true;
  buf_ += ",\"pc\":[";
  for (int64_t i = 0, before = -1; i < lines_; ++i) {
    const uint32_t count = rec.line_pieces[static_cast<size_t>(i)];
    if (count == 1) continue;
    PutNumber(i - before, first);
    PutNumber(count, first);
    before = i;
  }
  buf_ += "],\"pt\":[";
  first = true;
  for (size_t i = 0, before = 0; i < pieces;) {
    const int32_t block = rec.piece_blocks[i];
    size_t j = i;
    while (j < pieces && rec.piece_blocks[j] == block) ++j;
    PutNumber(int64_t{block} - (i ? rec.piece_blocks[before] : 0), first);
    PutNumber(static_cast<int64_t>(j - i), first);
    before = i;
    i = j;
  }
  buf_ += ']';
  const std::vector<StructureBlock>& blocks = rec.blocks;
  const auto end = [&](const StructureBlock& b) {
    return std::min(b.FoldEnd(), lines_);
  };
  const char* const names[] = {"bo", "be", "bl", "bd", "bp"};
  for (int list = 0; list < 5; ++list) {
    buf_ += ",\"";
    buf_ += names[list];
    buf_ += "\":[";
    first = true;
    for (size_t k = 0; k < blocks.size(); ++k) {
      const StructureBlock& b = blocks[k];
      const int64_t v =
          list == 0   ? b.open_line - (k ? blocks[k - 1].open_line : 0)
          : list == 1 ? end(b) - b.open_line
          : list == 2 ? std::min(b.last_line, lines_) - end(b)
          : list == 3 ? b.depth
          // The parent's distance back; 0 for none.
          : b.parent < 0 ? 0
                         : static_cast<int64_t>(k) - b.parent;
      PutNumber(v, first);
    }
    buf_ += ']';
  }
  buf_ += "}</script>\n";
  AppendScript(buf_, assets_, kViewJs);
  buf_ += "</body></html>\n";
  Flush();
}

bool PageWriter::Close() {
  if (in_memory_) {
    written_ = error_.empty();
    return written_;
  }
  Flush();
  // A closed page waits for its turn in the window without its buffers.
  std::string().swap(buf_);
  std::string().swap(marker_html_);
  if (fd_ < 0) return false;
  if (close(fd_) != 0 && error_.empty())
    error_ = PathError(dir_ + "/" + name_, errno);
  fd_ = -1;
  written_ = true;
  return error_.empty();
}

bool PageWriter::Commit(const std::function<void()>* wait_for_descriptors) {
  if (fd_ >= 0 || in_memory_) Close();
  if (!written_) return false;
  written_ = false;
  const std::string final_path = dir_ + "/" + name_;
  if (in_memory_) {
    in_memory_ = false;
    if (!MakeFile() && (open_errno_ == EMFILE || open_errno_ == ENFILE) &&
        wait_for_descriptors) {
      (*wait_for_descriptors)();
      MakeFile();
    }
    if (fd_ < 0) {
      error_ = PathError(final_path, open_errno_);
      return false;
    }
    if (!Close()) {
      unlinkat(FolderFd(dir_), tmp_.c_str(), 0);
      DropPartial(partial_);
      return false;
    }
  }
  // Renaming over an old page would make ext4 write the new one to disk at
  // once (its guard for programs that skip fsync); with the old one removed
  // first, the page stays in the page cache like any file written.
  // Looked up first, and only in a folder that held pages: a lookup takes
  // no lock on the folder, where an unlink does, against every page being
  // made in it.
  const int folder = FolderFd(dir_);
  const std::string final_name = InFolder(dir_, name_);
  struct stat old;
  if (error_.empty() && (folder_had_pages || dir_ != folder_path) &&
      fstatat(folder, final_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      unlinkat(folder, final_name.c_str(), 0) != 0 && errno != ENOENT)
    error_ = PathError(final_path, errno);
  if (error_.empty() &&
      renameat(folder, tmp_.c_str(), folder, final_name.c_str()) != 0)
    error_ = PathError(final_path, errno);
  if (!error_.empty()) unlinkat(folder, tmp_.c_str(), 0);
  DropPartial(partial_);
  return error_.empty();
}

namespace {

// Eight heights for depths 1 to 8 and more; a blank for none.
const char* const kBars[] = {" ",      "\u2581", "\u2582", "\u2583", "\u2584",
                             "\u2585", "\u2586", "\u2587", "\u2588"};

// Copies the rest of `in` to `out`. Returns 0 or the errno.
int CopyRest(int in, int out) {
  int err = 0;
  bool by_kernel = true;
  std::string buf;
  for (;;) {
    ssize_t n;
    if (by_kernel) {
      n = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                    errno == EOPNOTSUPP)) {
        by_kernel = false;  // nothing was copied: read and write instead
        continue;
      }
    } else {
      buf.resize(kFlushAt);
      n = read(in, buf.data(), buf.size());
      if (n > 0) err = WriteAll(out, {buf.data(), static_cast<size_t>(n)});
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0 || err != 0) break;
  }
  return err;
}

// Appends the file `name` in `dir` to the file `out_name` in `out_dir`,
// whose descriptor `out` is closed meanwhile: a block at a time, with one of
// them open at once. `out` is open again after. Returns 0 or the errno.
int CopyOneAtATime(int& out, int out_dir, const std::string& out_name, int dir,
                   const std::string& name) {
  close(out);
  out = -1;
  int err = 0;
  std::string buf(kFlushAt, '\0');
  for (off_t at = 0; err == 0;) {
    const int in = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    ssize_t n;
    do {
      n = pread(in, buf.data(), buf.size(), at);
    } while (n < 0 && errno == EINTR);
    if (n < 0) err = errno;
    close(in);
    if (n <= 0) break;
    at += n;
    const int to =
        openat(out_dir, out_name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (to < 0) return errno;
    err = WriteAll(to, {buf.data(), static_cast<size_t>(n)});
    if (close(to) != 0 && err == 0) err = errno;
  }
  if (err != 0) return err;
  out = openat(out_dir, out_name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  return out < 0 ? errno : 0;
}

}  // namespace

// Text that waits for the index in a hidden file of its own, written a
// block at a time. The file is opened only to append a block, so that the
// run keeps every descriptor; a block that finds none free waits in memory
// for the next try.
struct IndexWriter::Spill {
  int dir = AT_FDCWD;  // the folder `tmp` is in
  std::string tmp;
  PartialSlot* slot = nullptr;
  bool made = false;
  int err = 0;
  std::string text;

  ~Spill() { Drop(); }
  void Drop() {
    if (made) unlinkat(dir, tmp.c_str(), 0);
    made = false;
    DropPartial(slot);
    text = std::string();
  }
  void Flush(const std::string& folder) {
    if (text.size() < kFlushAt) return;
    if (err != 0) {
      text.clear();
      return;
    }
    dir = FolderFd(folder);
    int fd = made ? openat(dir, tmp.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)
                  : MakeHiddenFile(folder, "index.html", tmp, slot);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) return;
      err = errno;
      text.clear();
      return;
    }
    made = true;
    err = WriteAll(fd, text);
    if (close(fd) != 0 && err == 0) err = errno;
    text.clear();
  }
  // Appends all of it to `out`, the file `out_name` in `folder`; with no
  // descriptor free for its own file, one block at a time. Returns 0 or the
  // errno.
  int Into(int& out, int folder, const std::string& out_name) {
    if (err != 0) return err;
    if (made) {
      const int in = openat(dir, tmp.c_str(), O_RDONLY | O_CLOEXEC);
      int e;
      if (in >= 0) {
        e = CopyRest(in, out);
        close(in);
      } else if (errno == EMFILE || errno == ENFILE) {
        e = CopyOneAtATime(out, folder, out_name, dir, tmp);
      } else {
        e = errno;
      }
      if (e != 0) return e;
    }
    return WriteAll(out, text);
  }
};

IndexWriter::IndexWriter(std::string dir, const ProcessOptions& options,
                         PageAssets assets)
    : dir_(std::move(dir)),
      options_(options),
      assets_(assets),
      rows_(std::make_unique<Spill>()),
      findings_(std::make_unique<Spill>()) {}

IndexWriter::~IndexWriter() = default;

void IndexWriter::Add(const PageSummary& p) {
  ++sources_;
  lines_ += p.lines;
  blocks_ += p.blocks;
  deepest_ = std::max(deepest_, p.deepest);
  finding_count_ += p.findings.size();
  failed_ += !p.error.empty();

  std::string& out = rows_->text;
  if (sources_ % 256 == 1)
    out += sources_ == 1 ? "<div class=\"k\" role=\"rowgroup\">\n"
                         : "</div>\n<div class=\"k\" role=\"rowgroup\">\n";
  out += "<div class=\"r\" role=\"row\"><span role=\"cell\">";
  if (!p.page.empty()) {
    out += "<a href=\"";
    out += p.page;  // letters, digits and ._- alone
    out += "\">";
    AppendSourceText(out, p.source.data(), p.source.data() + p.source.size());
    out += "</a>";
  } else {
    AppendSourceText(out, p.source.data(), p.source.data() + p.source.size());
  }
  if (!p.error.empty()) {
    out += "<div class=\"error\">";
    AppendSourceText(out, p.error.data(), p.error.data() + p.error.size());
    out += "</div>";
  }
  out += "</span><span role=\"cell\">";
  AppendNumber(out, p.lines);
  out += "</span><span role=\"cell\">";
  AppendNumber(out, p.blocks);
  out += "</span><span role=\"cell\">";
  AppendNumber(out, p.deepest);
  out += "</span><span role=\"cell\">";
  AppendNumber(out, static_cast<int64_t>(p.findings.size()));
  int64_t sum = 0;
  for (int32_t d : p.profile) sum += d;
  const int64_t mean =
      p.profile.empty() ? 0
                        : sum * 1000 / static_cast<int64_t>(p.profile.size());
  // Read out as the mean depth, not as its bars.
  out += "</span><span role=\"cell\" class=\"spark\" data-value=\"";
  AppendNumber(out, mean);
  out += "\" aria-label=\"mean depth ";
  AppendNumber(out, mean / 1000);
  out += '.';
  AppendNumber(out, mean % 1000 / 100);
  out += "\">";
  for (int32_t d : p.profile) out += kBars[std::min(d, 8)];
  out += "</span></div>\n";
  rows_->Flush(dir_);

  std::string& list = findings_->text;
  for (const Finding& f : p.findings) {
    list += "<li>";
    if (!p.page.empty()) {
      list += "<a href=\"";
      list += p.page;
      list += "#";
      AppendNumber(list, f.line);
      list += "\">";
    }
    AppendSourceText(list, p.source.data(), p.source.data() + p.source.size());
    list += ":";
    AppendNumber(list, f.line);
    if (!p.page.empty()) list += "</a>";
    list += ": ";
    AppendSourceText(list, f.text.data(), f.text.data() + f.text.size());
    list += "</li>\n";
  }
  findings_->Flush(dir_);
}

int RemoveIndex(const std::string& dir) {
  if (unlinkat(FolderFd(dir), InFolder(dir, "index.html").c_str(), 0) != 0 &&
      errno != ENOENT)
    return errno;
  return 0;
}

std::string IndexWriter::Finish() {
  // In place of any index before, never half written.
  const std::string path = dir_ + "/index.html";
  std::string tmp;
  PartialSlot* slot = nullptr;
  int fd = MakeHiddenFile(dir_, "index.html", tmp, slot);
  if (fd < 0) return PathError(path, errno);
  // The hidden file goes unless put in place, also when memory runs out.
  const int folder = FolderFd(dir_);
  struct Held {
    int& fd;
    int folder;
    const std::string& tmp;
    PartialSlot*& slot;
    bool placed = false;
    ~Held() {
      if (fd >= 0) close(fd);
      if (!placed) unlinkat(folder, tmp.c_str(), 0);
      DropPartial(slot);
    }
  } held{fd, folder, tmp, slot};
  std::string out;
  AppendHead(out, "Nestmark view", assets_, kIndexJsHash);
  out += "<body class=\"index\">\n<header id=\"bar\"><h1>";
  AppendNumber(out, static_cast<int64_t>(sources_));
  out += sources_ == 1 ? " source" : " sources";
  out += "</h1><span id=\"stats\">";
  AppendSummaryText(out, lines_, blocks_, deepest_, finding_count_);
  if (failed_) {
    out += ", ";
    AppendNumber(out, static_cast<int64_t>(failed_));
    out += " not listed";
  }
  out += "</span><span class=\"legend\">";
  out += SettingsText(options_);
  out +=
      " · a column heading sorts</span><label>Filter <input id=\"filter\" "
      "type=\"search\" placeholder=\"part of a path\"></label><span "
      "id=\"shown\" role=\"status\"></span></header>\n<main>\n"
      // Rows in groups that the browser lays out only when in view: a table
      // of the whole Linux tree would take minutes.
      "<div id=\"files\" role=\"table\" aria-label=\"Sources\"><div "
      "class=\"r h\" role=\"row\"><span role=\"columnheader\"><button>"
      "Source</button></span><span role=\"columnheader\"><button>Lines"
      "</button></span><span role=\"columnheader\"><button>Blocks</button>"
      "</span><span role=\"columnheader\"><button>Deepest</button></span>"
      "<span role=\"columnheader\"><button>Findings</button></span><span "
      "role=\"columnheader\" title=\"deepest nesting along the file\">"
      "<button>Depth profile</button></span></div>\n";
  int err = WriteAll(fd, out);
  if (err == 0) err = rows_->Into(fd, folder, tmp);
  out.clear();
  if (sources_) out += "</div>\n";
  out += "</div>\n";
  if (finding_count_) out += "<h2>Findings</h2>\n<ul id=\"findings\">\n";
  if (err == 0) err = WriteAll(fd, out);
  if (err == 0 && finding_count_) err = findings_->Into(fd, folder, tmp);
  out.clear();
  if (finding_count_) out += "</ul>\n";
  out += "</main>\n";
  AppendScript(out, assets_, kIndexJs);
  out += "</body></html>\n";
  if (err == 0) err = WriteAll(fd, out);
  rows_->Drop();
  findings_->Drop();
  const int last = fd;
  fd = -1;
  if (close(last) != 0 && err == 0) err = errno;
  if (err == 0 && renameat(folder, tmp.c_str(), folder,
                          InFolder(dir_, "index.html").c_str()) != 0)
    err = errno;
  if (err != 0) return PathError(path, err);
  held.placed = true;
  return {};
}

}  // namespace nestmark
