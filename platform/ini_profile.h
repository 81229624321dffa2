// INI profile store: settings files read by the rules below, and safe in-place writes.
//
// Reading: section and key names match case-insensitively with surrounding blanks ignored; values
// lose surrounding blanks, then one pair of matching quotes that encloses the whole value; a line
// whose first non-blank character is ';' is a comment; the first matching section and the first
// matching key in it win; keys before the first section are unreachable; lines without '=' are
// not keys.
//
// Writing changes one line (or adds one) and keeps every other byte of the file. The file is
// replaced atomically: a temporary file in the same directory, flushed to disk, renamed over it.
// The document model and LoadProfile are portable; StoreProfile is the OS backend's.
//
// Load a ProfileDocument, change any number of keys, store it once; or use the one-key
// Read/Write functions, which do exactly that for a single key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/read_file.h"

namespace tetrabloom {

// Outcome of a profile operation: error is an errno value, 0 on success.
struct ProfileStatus {
  int error = 0;
  std::string path;  // the file concerned
  std::string step;  // what was being done, e.g. "cannot create a temporary file"
  // Refused for safety: a link of another user's on the way, a file not the user's, or the file
  // changed since it was read. Nothing was written; nothing else should open the file either.
  bool foreign = false;

  bool Ok() const { return error == 0; }
  explicit operator bool() const { return Ok(); }
  // "<path>: <step>: <system reason>" ("<path>: <step>" when foreign), or empty on success.
  std::string Message() const;
};

enum class ProfileEncoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be };

enum class ProfileLineKind : std::uint8_t { kOther, kComment, kSection, kKey };

// One line of the file as UTF-8 text (UTF-16 files are decoded losslessly, lone surrogates
// included) with its own line end, so that untouched lines are written back byte for byte.
struct ProfileLine {
  std::string text;
  std::string end;  // "\n", "\r\n", "\r" or "" for a last line without one
  ProfileLineKind kind = ProfileLineKind::kOther;
  // Section: the name; Key: the key name; Value: the raw value (blanks trimmed, quotes kept).
  std::size_t nameBegin = 0, nameEnd = 0, valueBegin = 0, valueEnd = 0;
};

// The file a document was loaded from (POSIX: device and inode numbers), so that a store
// replaces that file and no other.
struct ProfileSource {
  bool loaded = false;  // LoadProfile found the file's folder; a fresh document has none
  std::uint64_t folderDevice = 0, folderInode = 0;
  std::uint64_t device = 0, inode = 0;  // the file's, when it existed
};

struct ProfileDocument {
  ProfileEncoding encoding = ProfileEncoding::kUtf8;
  std::vector<ProfileLine> lines;
  std::string newline = "\n";           // line end for added lines: the file's first one
  std::optional<std::uint8_t> oddByte;  // a UTF-16 file's dangling last byte, kept as it was
  bool existed = false;                 // the file was there when loaded
  ProfileSource source;
};

// Longest text a string read gives unless told otherwise, in characters (code points).
inline constexpr std::size_t kProfileValueMax = 255;
// Larger files are refused rather than read into memory.
inline constexpr std::size_t kProfileFileMax = 64u << 20;

// Fills an empty doc from a file's bytes: the encoding from the byte order mark (UTF-8 without
// one), then lines with their own ends. LF, CR LF and a lone CR each end a line.
void DecodeProfile(std::string_view bytes, ProfileDocument& doc);

// The file's bytes for doc, in its encoding; untouched lines come out as they went in.
std::string EncodeProfile(const ProfileDocument& doc);

// Loads path into doc, the file opened once. A missing file gives an empty document and success
// (existed = false); anything else that prevents reading the file (not a regular file, no rights,
// too large) is reported and leaves doc empty.
// POSIX: a symbolic link on the way is followed only when the link and the folder holding it
// belong to the user or root; another user's link (one planted in /tmp) is refused (foreign).
ProfileStatus LoadProfile(const std::string& path, ProfileDocument& doc);

// Writes doc to path as one atomic replacement, in the document's encoding: a temporary file in
// the target's folder, renamed over it. A symbolic link is followed (by LoadProfile's rule) and
// its target replaced; an existing file keeps its permission bits.
// POSIX: a loaded document replaces only the very file it was read from, and only while that
// file is the user's; one read from a missing file (or a fresh one) makes the file only while the
// name is still free. Anything else is refused (foreign) and nothing is written.
ProfileStatus StoreProfile(const ProfileDocument& doc, const std::string& path);

// For the backends' LoadProfile: doc decoded from what a read gave, or the read's failure.
ProfileStatus FinishProfileLoad(const FileReadStatus& read, const std::vector<std::uint8_t>& bytes,
                                const std::string& path, ProfileDocument& doc);

// The value of key in section, or defaultValue when absent; ends at a NUL and is cut to
// maxChars characters.
std::string GetProfileString(const ProfileDocument& doc, std::string_view section,
                             std::string_view key, std::string_view defaultValue,
                             std::size_t maxChars = kProfileValueMax);

// Whether section holds key (matched as for reading), whatever its value.
bool HasProfileKey(const ProfileDocument& doc, std::string_view section, std::string_view key);

// The leading decimal number of the value as GetProfileString reads it, up to a NUL (blanks,
// then an optional sign, then digits; none gives 0), wrapping modulo 2^32; defaultValue when the
// key is absent or that text is empty.
std::int32_t GetProfileInt(const ProfileDocument& doc, std::string_view section,
                           std::string_view key, std::int32_t defaultValue);

// Sets key in section: in place when present, else after the last key of the section, else in a
// new section at the end. New names are written without their surrounding blanks. A value that
// reading would alter (surrounding blanks, enclosing quotes) is written in quotes. Names or
// values that cannot be stored as one line (line breaks, NUL, '=' in a key, ']' in a section,
// an empty name) give EINVAL and leave doc unchanged; so does text that is not UTF-8 (stray bytes,
// overlong forms, surrogates), which a UTF-16 file would read back changed.
ProfileStatus SetProfileString(ProfileDocument& doc, std::string_view section, std::string_view key,
                               std::string_view value);

// One-key versions on a file: load it, read or set one key, store it.
std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::string& path,
                              std::size_t maxChars = kProfileValueMax);
std::int32_t ReadProfileInt(std::string_view section, std::string_view key,
                            std::int32_t defaultValue, const std::string& path);
ProfileStatus WriteProfileString(std::string_view section, std::string_view key,
                                 std::string_view value, const std::string& path);

// The first maxChars characters of text; never splits a UTF-8 sequence.
std::string_view CutToChars(std::string_view text, std::size_t maxChars);

}  // namespace tetrabloom
