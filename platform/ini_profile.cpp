/*
 * Reads, edits and writes INI-style settings text line by line, so that a rewrite keeps everything
 * the user wrote. DecodeProfile finds a UTF-8 or UTF-16 byte-order mark and turns the body into
 * UTF-8. SplitLines keeps each line's text and its own line end, and ParseLine records where a
 * line's name and value lie. Lookups take the first matching section header, ignoring ASCII case,
 * and the first matching key before the next header. SetProfileString edits a value in place, adds
 * a key after the section's last key, or appends a new section. EncodeProfile joins the lines and
 * their ends again in the document's encoding.
 */
#include "platform/ini_profile.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/read_file.h"

namespace tetrabloom {
namespace {

// Marks "not found" for FindSection and FindKey; as the largest size_t it is never a line index.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The profile reader also takes Ctrl-Z (end-of-file mark of old editors) as a blank.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\x1a';
}

// An all-blank string comes back empty.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Case-insensitive in ASCII, which covers every name the program uses.
bool EqualNoCase(std::string_view a, std::string_view b) {
  // Only A to Z are folded; bytes of 0x80 and above must match exactly, so non-ASCII letters in
  // other case do not match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Offsets index into line.text and are reset to 0, so a comment or other line gives an empty name
// and value. Example "  Key = v ": '=' at 6, name [2,5) "Key", value [8,9) "v".
void ParseLine(ProfileLine& line) {
  const std::string& t = line.text;
  line.kind = ProfileLineKind::kOther;
  line.nameBegin = line.nameEnd = line.valueBegin = line.valueEnd = 0;
  std::size_t i = 0;
  while (i < t.size() && IsBlank(t[i])) ++i;
  if (i == t.size()) return;
  // A ';' makes a comment only as the first non-blank; one later on a key line stays part of the
  // value.
  if (t[i] == ';') {
    line.kind = ProfileLineKind::kComment;
    return;
  }
  if (t[i] == '[') {
    // Text after the closing bracket is ignored; without one the line is no header.
    std::size_t close = t.find(']', i + 1);
    if (close == std::string::npos) return;
    std::size_t b = i + 1, e = close;
    while (b < e && IsBlank(t[b])) ++b;
    while (e > b && IsBlank(t[e - 1])) --e;
    line.kind = ProfileLineKind::kSection;
    line.nameBegin = b;
    line.nameEnd = e;
    return;
  }
  // A line with no '=' and no header stays kOther, which every lookup skips.
  std::size_t eq = t.find('=', i);
  if (eq == std::string::npos) return;
  std::size_t ne = eq;
  while (ne > i && IsBlank(t[ne - 1])) --ne;
  std::size_t vb = eq + 1, ve = t.size();
  while (vb < ve && IsBlank(t[vb])) ++vb;
  while (ve > vb && IsBlank(t[ve - 1])) --ve;
  line.kind = ProfileLineKind::kKey;
  line.nameBegin = i;
  line.nameEnd = ne;
  line.valueBegin = vb;
  line.valueEnd = ve;
}

std::string_view LineName(const ProfileLine& line) {
  return std::string_view(line.text).substr(line.nameBegin, line.nameEnd - line.nameBegin);
}

std::string_view LineValue(const ProfileLine& line) {
  return std::string_view(line.text).substr(line.valueBegin, line.valueEnd - line.valueBegin);
}

// With duplicate headers, only the first is ever read or written.
std::size_t FindSection(const ProfileDocument& doc, std::string_view section) {
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const ProfileLine& l = doc.lines[i];
    if (l.kind == ProfileLineKind::kSection && EqualNoCase(LineName(l), section)) return i;
  }
  return kNone;
}

// Stops at the next header; among duplicate keys the first wins.
std::size_t FindKey(const ProfileDocument& doc, std::size_t sectionLine, std::string_view key) {
  for (std::size_t i = sectionLine + 1; i < doc.lines.size(); ++i) {
    const ProfileLine& l = doc.lines[i];
    if (l.kind == ProfileLineKind::kSection) break;
    if (l.kind == ProfileLineKind::kKey && EqualNoCase(LineName(l), key)) return i;
  }
  return kNone;
}

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

// The value as the profile reader hands it out: one enclosing pair of matching quotes removed.
std::optional<std::string_view> FindValue(const ProfileDocument& doc, std::string_view section,
                                          std::string_view key) {
  std::size_t s = FindSection(doc, TrimBlanks(section));
  if (s == kNone) return std::nullopt;
  std::size_t k = FindKey(doc, s, TrimBlanks(key));
  if (k == kNone) return std::nullopt;
  std::string_view v = LineValue(doc.lines[k]);
  // Example: 'a b' (in single quotes) gives a b, while a value that opens with one quote mark and
  // closes with the other is kept whole.
  if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

// Length of the UTF-8 sequence at i; a byte that starts no valid sequence counts alone.
// Surrogates encoded as three bytes (from lone surrogates of UTF-16 files) are accepted.
std::size_t SequenceLength(std::string_view s, std::size_t i, std::uint32_t* codePoint) {
  // i must be below s.size(). Example E2 82 AC: need 3, cp 0x2, then 0x82, then 0x20AC, which is
  // at least 0x800, so 3 is returned. Overlong E0 80 80 gives cp 0, below min, so 1 and U+FFFD are
  // returned.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  std::size_t need;
  std::uint32_t cp, min;
  if (b < 0x80) {
    if (codePoint) *codePoint = b;
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    need = 2, cp = b & 0x1Fu, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3, cp = b & 0x0Fu, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4, cp = b & 0x07u, min = 0x10000;
  } else {
    // Continuation bytes and leads C0, C1 and F5 to FF start no sequence.
    need = 0, cp = 0, min = 0;
  }
  bool valid = need != 0 && i + need <= s.size();
  for (std::size_t k = 1; valid && k < need; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) valid = false;
    cp = (cp << 6) | (byte(i + k) & 0x3Fu);
  }
  if (!valid || cp < min || cp > 0x10FFFF) {
    if (codePoint) *codePoint = 0xFFFD;
    return 1;
  }
  if (codePoint) *codePoint = cp;
  return need;
}

// Takes cp up to 0x10FFFF; a surrogate value gets the three-byte form that DecodeUtf16 and
// SequenceLength rely on.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 to UTF-8; a lone surrogate becomes its own three-byte form so that it is written back
// unchanged.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  // A trailing odd byte is not a unit; DecodeProfile keeps it in oddByte.
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t k) -> std::uint32_t {
    auto lo = static_cast<unsigned char>(bytes[2 * k + (bigEndian ? 1 : 0)]);
    auto hi = static_cast<unsigned char>(bytes[2 * k + (bigEndian ? 0 : 1)]);
    return static_cast<std::uint32_t>(hi) << 8 | lo;
  };
  for (std::size_t k = 0; k < units; ++k) {
    std::uint32_t u = unit(k);
    // Example D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high surrogate that is last
    // or lacks a low one falls through as a lone unit.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      std::uint32_t v = unit(k + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++k;
        continue;
      }
    }
    AppendUtf8(out, u);
  }
  return out;
}

// Inverse of DecodeUtf16: a three-byte surrogate goes back out as the same unit, and each byte
// SequenceLength rejects is written as U+FFFD.
void AppendUtf16(std::string& out, std::string_view text, bool bigEndian) {
  const auto put = [&](std::uint32_t u) {
    char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  for (std::size_t i = 0; i < text.size();) {
    std::uint32_t cp;
    i += SequenceLength(text, i, &cp);
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
}

// Strict UTF-8: no stray or overlong bytes, no surrogates, nothing past U+10FFFF. A UTF-16 file
// could not hold anything else as it was given.
bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp;
    const std::size_t n = SequenceLength(s, i, &cp);
    // A one-byte result for a byte of 0x80 or above means SequenceLength rejected it.
    if (n == 1 && static_cast<unsigned char>(s[i]) >= 0x80) return false;
    // SequenceLength accepts encoded surrogates, so they are refused here.
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += n;
  }
  return true;
}

// LF, CR LF and a lone CR each end a line, so a CR no editor shows cannot join two keys.
void SplitLines(std::string_view text, ProfileDocument& doc) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    ProfileLine line;
    if (end == std::string_view::npos) {
      line.text.assign(text.substr(start));
      start = text.size();
    } else {
      // A CR as the very last byte is a lone CR, one byte long.
      const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
      const std::size_t next = end + (crLf ? 2 : 1);
      line.text.assign(text.substr(start, end - start));
      line.end.assign(text.substr(end, next - end));
      start = next;
    }
    ParseLine(line);
    doc.lines.push_back(std::move(line));
  }
  // The first line that has an end sets the style of added lines.
  for (const ProfileLine& l : doc.lines) {
    // If no line has an end, doc.newline keeps the value it had.
    if (!l.end.empty()) {
      doc.newline = l.end;
      break;
    }
  }
}

ProfileStatus Failure(int error, const std::string& path, std::string step) {
  return ProfileStatus{error, path, std::move(step)};
}

}  // namespace

void DecodeProfile(std::string_view bytes, ProfileDocument& doc) {
  // The UTF-8 mark is tested first. Text without a mark is taken as it is, invalid bytes included,
  // and written back unchanged.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    doc.encoding = ProfileEncoding::kUtf8Bom;
    SplitLines(bytes.substr(3), doc);
  } else if (bytes.size() >= 2 &&
             (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
    // FE FF is big-endian, FF FE little-endian.
    bool big = bytes[0] == '\xFE';
    doc.encoding = big ? ProfileEncoding::kUtf16Be : ProfileEncoding::kUtf16Le;
    std::string_view body = bytes.substr(2);
    // Saved before decoding drops it; EncodeProfile puts it back last.
    if (body.size() % 2 != 0) doc.oddByte = static_cast<std::uint8_t>(body.back());
    SplitLines(DecodeUtf16(body, big), doc);
  } else {
    doc.encoding = ProfileEncoding::kUtf8;
    SplitLines(bytes, doc);
  }
}

std::string EncodeProfile(const ProfileDocument& doc) {
  std::string text;
  for (const ProfileLine& l : doc.lines) {
    text += l.text;
    text += l.end;
  }
  switch (doc.encoding) {
    case ProfileEncoding::kUtf8:
      return text;
    case ProfileEncoding::kUtf8Bom:
      return "\xEF\xBB\xBF" + text;
    case ProfileEncoding::kUtf16Le:
    case ProfileEncoding::kUtf16Be: {
      bool big = doc.encoding == ProfileEncoding::kUtf16Be;
      std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
      // Each UTF-8 byte becomes at most two UTF-16 bytes (one byte gives 2, three give 2, four
      // give 4), so this reserve plus mark and odd byte is enough.
      out.reserve(2 + text.size() * 2 + 1);
      AppendUtf16(out, text, big);
      if (doc.oddByte) out += static_cast<char>(*doc.oddByte);
      return out;
    }
  }
  // Reached only for an encoding value outside the four cases.
  return text;
}

ProfileStatus FinishProfileLoad(const FileReadStatus& read, const std::vector<std::uint8_t>& bytes,
                                const std::string& path, ProfileDocument& doc) {
  // A missing file is no failure: doc is left as it was and nothing is decoded.
  if (read.failure == FileReadFailure::kMissing) return {};
  if (!read.Ok()) {
    std::string step = read.failure == FileReadFailure::kTooLarge
                           ? "file too large for a settings file"
                           : read.Step();
    // The Windows error code goes into the step, as the errno value alone loses it.
    if (read.systemError != 0) step += " (Windows error " + std::to_string(read.systemError) + ")";
    // Any other failure leaves an empty document.
    doc = ProfileDocument{};
    return Failure(read.error, path, std::move(step));
  }
  DecodeProfile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), doc);
  doc.existed = true;
  return {};
}

std::string ProfileStatus::Message() const {
  if (Ok()) return {};
  if (foreign) return path + ": " + step;  // the step is the whole reason
  // generic_category gives the text of an errno value, such as EINVAL's.
  return path + ": " + step + ": " + std::generic_category().message(error);
}

// Counts characters as SequenceLength does, each rejected byte as one, and never cuts inside a
// valid sequence. Example "né" (6E C3 A9): maxChars 1 gives "n"; 2 gives all three bytes.
std::string_view CutToChars(std::string_view text, std::size_t maxChars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < maxChars && i < text.size(); ++n)
    i += SequenceLength(text, i, nullptr);
  return text.substr(0, i);
}

std::string GetProfileString(const ProfileDocument& doc, std::string_view section,
                             std::string_view key, std::string_view defaultValue,
                             std::size_t maxChars) {
  std::optional<std::string_view> v = FindValue(doc, section, key);
  std::string_view text = v ? *v : defaultValue;
  // A value ends at a NUL.
  text = text.substr(0, text.find('\0'));
  return std::string(CutToChars(text, maxChars));
}

bool HasProfileKey(const ProfileDocument& doc, std::string_view section, std::string_view key) {
  return FindValue(doc, section, key).has_value();
}

// Skips leading bytes up to ' ', takes one sign, then digits up to the first non-digit. An empty
// value gives defaultValue, but "abc" gives 0. Arithmetic wraps modulo 2^32: "4294967297" gives 1,
// and "-5" gives 0xFFFFFFFB, read as -5.
std::int32_t GetProfileInt(const ProfileDocument& doc, std::string_view section,
                           std::string_view key, std::int32_t defaultValue) {
  std::optional<std::string_view> v = FindValue(doc, section, key);
  if (!v) return defaultValue;
  // The same text the string reader gives: up to a NUL.
  std::string_view s = v->substr(0, v->find('\0'));
  if (s.empty()) return defaultValue;
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::uint32_t total = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    total = total * 10u + static_cast<std::uint32_t>(s[i] - '0');
  }
  return static_cast<std::int32_t>(negative ? 0u - total : total);
}

ProfileStatus SetProfileString(ProfileDocument& doc, std::string_view section, std::string_view key,
                               std::string_view value) {
  const std::string_view sectionName = TrimBlanks(section), keyName = TrimBlanks(key);
  // Line breaks and NUL are checked in the untrimmed text, as the stored value keeps its blanks.
  const auto breaksLine = [](std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  // Each refused name would read back as something else: ']' ends the header early, '=' splits the
  // key, and a leading ';' or '[' makes a comment or header.
  if (sectionName.empty() || keyName.empty() || breaksLine(section) || breaksLine(key) ||
      breaksLine(value) || sectionName.find(']') != std::string_view::npos ||
      keyName.find('=') != std::string_view::npos || keyName.front() == ';' ||
      keyName.front() == '[') {
    // Failures here carry no path; WriteProfileString adds it.
    return Failure(EINVAL, {},
                   "cannot store key \"" + std::string(keyName) + "\" in section \"" +
                       std::string(sectionName) + "\" as one line");
  }
  if (!IsUtf8(section) || !IsUtf8(key) || !IsUtf8(value)) {
    return Failure(EINVAL, {},
                   "key \"" + std::string(keyName) + "\" in section \"" + std::string(sectionName) +
                       "\": text is not UTF-8");
  }
  if (value.size() > kProfileFileMax) {
    return Failure(EFBIG, {}, "value of key \"" + std::string(keyName) + "\" too long");
  }

  std::string text(value);
  // Quoting keeps FindValue's trimming and quote removal from changing the value: " x" is stored
  // as "" x"" and read back as " x", and a value already in matching quotes gains an outer pair.
  if (!value.empty() &&
      (IsBlank(value.front()) || IsBlank(value.back()) ||
       (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()))) {
    text = '"' + text + '"';
  }

  std::size_t s = FindSection(doc, sectionName);
  if (s != kNone) {
    std::size_t k = FindKey(doc, s, keyName);
    if (k != kNone) {
      // Keep the line as the user wrote it up to the value.
      ProfileLine& line = doc.lines[k];
      // With a value, everything before valueBegin stays; with none, everything up to just after
      // '='. Example "Key = old": keep 6, giving "Key = " plus the new text. Blanks after the old
      // value go, while the line's end stays.
      std::size_t keep =
          line.valueEnd > line.valueBegin ? line.valueBegin : line.text.find('=') + 1;
      line.text.resize(keep);
      line.text += text;
      ParseLine(line);
      return {};
    }
    // The new key follows the section's last key line, ahead of any trailing comments or blanks; a
    // section with no keys gets it right after the header.
    std::size_t after = s;
    for (std::size_t i = s + 1; i < doc.lines.size(); ++i) {
      if (doc.lines[i].kind == ProfileLineKind::kSection) break;
      if (doc.lines[i].kind == ProfileLineKind::kKey) after = i;
    }
    ProfileLine line;
    line.text = std::string(keyName) + "=" + text;
    // A new last line stays without a line end, as the old last line was.
    if (doc.lines[after].end.empty()) {
      doc.lines[after].end = doc.newline;
    } else {
      line.end = doc.newline;
    }
    ParseLine(line);
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(after + 1), std::move(line));
    return {};
  }

  // A new section goes at the end, preceded by a blank line unless the last line is already blank;
  // an empty document gets only the header and the key.
  if (!doc.lines.empty()) {
    ProfileLine& last = doc.lines.back();
    if (last.end.empty()) last.end = doc.newline;
    if (!TrimBlanks(last.text).empty()) doc.lines.push_back(ProfileLine{"", doc.newline});
  }
  ProfileLine header{"[" + std::string(sectionName) + "]", doc.newline};
  ProfileLine line{std::string(keyName) + "=" + text, doc.newline};
  ParseLine(header);
  ParseLine(line);
  doc.lines.push_back(std::move(header));
  doc.lines.push_back(std::move(line));
  return {};
}

std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::string& path,
                              std::size_t maxChars) {
  // Each call loads the file again; a run of reads parses it once per call.
  ProfileDocument doc;
  (void)LoadProfile(path, doc);  // an unreadable file reads as an empty one
  return GetProfileString(doc, section, key, defaultValue, maxChars);
}

std::int32_t ReadProfileInt(std::string_view section, std::string_view key,
                            std::int32_t defaultValue, const std::string& path) {
  ProfileDocument doc;
  (void)LoadProfile(path, doc);
  return GetProfileInt(doc, section, key, defaultValue);
}

ProfileStatus WriteProfileString(std::string_view section, std::string_view key,
                                 std::string_view value, const std::string& path) {
  ProfileDocument doc;
  ProfileStatus status = LoadProfile(path, doc);
  // The store runs only if both load and set pass; a failing set then gets the file's path.
  if (status) status = SetProfileString(doc, section, key, value);
  if (status) return StoreProfile(doc, path);
  status.path = path;
  return status;
}

}  // namespace tetrabloom
