#include "saver/settings_file.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/file_exists.h"
#include "platform/number_text.h"
#include "platform/path_text.h"

namespace tetrabloom {

bool ParseSettingsFloat(const std::string& text, float& value) {
  value = 0.0f;
  // Numbers never follow the user's locale.
  const char* end = nullptr;
  const double d = ParseDoubleInCLocale(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return false;
  // Narrow as the hardware does (round to nearest, overflow to infinity) without the undefined
  // behaviour of converting an out-of-range double.
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) {
    float big = std::fabs(d) >= 0x1.ffffffp127 ? INFINITY : FLT_MAX;
    value = d < 0 ? -big : big;
  } else {
    value = static_cast<float>(d);
  }
  return true;
}

float ParseSettingsFloat(const std::string& text) {
  float value = 0.0f;
  (void)ParseSettingsFloat(text, value);
  return value;
}

std::string FormatSettingsFloat(float value) {
  char buffer[64];  // a float has at most 39 integer digits
  auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                              std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

std::string TextureDirectory(const Settings& settings) {
  const std::string& dir = settings.TextureDir;
  const std::string& file = settings.IniPath;
  std::size_t cut = file.size();
  while (cut > 0 && !IsPathSeparator(file[cut - 1])) --cut;
  const std::string_view folder = std::string_view(file).substr(0, cut);
  if (dir.empty() || IsAbsolutePath(dir) || folder.empty() || folder == "./") return dir;
  return std::string(folder) + dir;
}

void ApplyDefaultSettings(Settings& settings) {
  std::string defaultIniPath = std::move(settings.DefaultIniPath);
  std::string iniPath = std::move(settings.IniPath);
  settings = Settings{};
  settings.DefaultIniPath = std::move(defaultIniPath);
  settings.IniPath = std::move(iniPath);
}

ProfileStatus ExchangeInt(SettingsDirection direction, ProfileDocument& doc,
                          std::string_view section, std::string_view key, std::int32_t& field) {
  if (direction == SettingsDirection::Read) {
    field = GetProfileInt(doc, section, key, field);
    return {};
  }
  return SetProfileString(doc, section, key, std::to_string(field));
}

ProfileStatus ExchangeFloat(SettingsDirection direction, ProfileDocument& doc,
                            std::string_view section, std::string_view key, float& field) {
  if (direction == SettingsDirection::Read) {
    // A missing key keeps its default, as integer and string keys do: 0.0 would make a file
    // without colour keys black and invisible, and a save would write the zeros for good.
    if (!HasProfileKey(doc, section, key)) return {};
    const std::string text = GetProfileString(doc, section, key, "", kSettingsReadMax);
    if (ParseSettingsFloat(text, field)) return {};
    std::string shown = text;  // read from a file: no control characters reach the terminal
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    const std::string name(key.substr(0, key.find_last_not_of(' ') + 1));
    return ProfileStatus{EINVAL, "", name + " \"" + shown + "\" is not a number: 0.0 is used"};
  }
  return SetProfileString(doc, section, key, FormatSettingsFloat(field));
}

ProfileStatus ExchangeString(SettingsDirection direction, ProfileDocument& doc,
                             std::string_view section, std::string_view key, std::string& field) {
  if (direction == SettingsDirection::Read) {
    field = GetProfileString(doc, section, key, field, kSettingsReadMax);
    return {};
  }
  return SetProfileString(doc, section, key, CutToChars(field, kSettingsWriteMax));
}

namespace {

// The key table walked over a loaded document; path names the file in messages.
// Writing: each key whose value cannot be stored goes to `kept` when given; returns the first.
ProfileStatus ExchangeKeys(Settings& settings, SettingsDirection direction, ProfileDocument& doc,
                           const std::string& path, std::vector<ProfileStatus>* kept = nullptr) {
  ProfileStatus firstRefused;
  for (const SettingsKey& row : kSettingsKeys) {
    ProfileStatus status = std::visit(
        [&](auto member) {
          auto& field = settings.*member;
          using Field = std::remove_reference_t<decltype(field)>;
          if constexpr (std::is_same_v<Field, std::int32_t>) {
            return ExchangeInt(direction, doc, kSettingsSection, row.key, field);
          } else if constexpr (std::is_same_v<Field, float>) {
            return ExchangeFloat(direction, doc, kSettingsSection, row.key, field);
          } else {
            return ExchangeString(direction, doc, kSettingsSection, row.key, field);
          }
        },
        row.field);
    if (!status && direction == SettingsDirection::Read) {
      std::fprintf(stderr, "Tetrabloom: %s: %s\n", path.c_str(), status.step.c_str());
      continue;
    }
    // A value that cannot be stored keeps its old line; the other keys are still written.
    if (!status) status.path = path;
    if (!status && kept != nullptr) kept->push_back(status);
    if (!status && firstRefused) firstRefused = std::move(status);
  }
  return firstRefused;
}

// Defaults, then the file's values when an entry of that name exists; read keeps the document.
Settings LoadSettingsKeeping(std::string_view path, ProfileDocument& read, ProfileStatus& status) {
  Settings settings;
  settings.DefaultIniPath = "./Tetrabloom.ini";
  ApplyDefaultSettings(settings);
  settings.IniPath = path.empty() ? settings.DefaultIniPath : std::string(path);
  read = ProfileDocument{};
  status = {};
  if (DirectoryEntryExists(settings.IniPath)) {
    status = LoadProfile(settings.IniPath, read);
    (void)ExchangeKeys(settings, SettingsDirection::Read, read, settings.IniPath);
  }
  return settings;
}

}  // namespace

ProfileStatus ExchangeSettings(Settings& settings, SettingsDirection direction,
                               const std::string& path) {
  ProfileDocument doc;
  ProfileStatus loaded = LoadProfile(path, doc);
  // Writing over a file that could not be read would lose whatever else it holds.
  if (direction == SettingsDirection::Write && !loaded) return loaded;
  ProfileStatus firstRefused = ExchangeKeys(settings, direction, doc, path);
  if (direction == SettingsDirection::Read) return loaded;
  ProfileStatus stored = StoreProfile(doc, path);
  return stored ? firstRefused : stored;
}

Settings LoadSettings(std::string_view path) {
  ProfileDocument read;
  ProfileStatus status;
  return LoadSettingsKeeping(path, read, status);
}

Settings LoadSettings(std::string_view path, ProfileDocument& read, ProfileStatus& status) {
  return LoadSettingsKeeping(path, read, status);
}

ProfileStatus SaveSettings(const Settings& settings, std::string_view path) {
  std::string file = path.empty() ? settings.IniPath : std::string(path);
  if (file.empty()) return ProfileStatus{EINVAL, file, "no settings file named"};
  Settings copy = settings;  // the walk needs a mutable record; writing leaves it unchanged
  return ExchangeSettings(copy, SettingsDirection::Write, file);
}

ProfileStatus SaveSettings(const Settings& settings, ProfileDocument& read,
                           std::vector<ProfileStatus>& kept) {
  kept.clear();
  if (settings.IniPath.empty()) return ProfileStatus{EINVAL, "", "no settings file named"};
  Settings copy = settings;
  (void)ExchangeKeys(copy, SettingsDirection::Write, read, settings.IniPath, &kept);
  return StoreProfile(read, settings.IniPath);
}

}  // namespace tetrabloom
