// The screensaver's settings: the values of section "Config" of "./Tetrabloom.ini".
//
// One ordered key table is walked in either direction, so reading and writing always use the
// same keys in the same order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ini_profile.h"

namespace tetrabloom {

enum class SettingsDirection { Read, Write };

// Field names are the INI keys; member initialisers are the built-in defaults.
struct Settings {
  std::int32_t SCREENWIDTH = 800;
  std::int32_t SCREENHEIGHT = 600;
  std::int32_t THGenerateAlgorithm = 0;
  std::int32_t GenerationMax = 8;
  float GrowingFactor = 8000.0f;
  std::int32_t RandomParticles = 0;
  std::int32_t SplitEnable = 1;
  std::int32_t InfoEnable = 1;
  std::string FontName = "FixedSys";
  std::int32_t FontSize = 20;
  float FontColorR = 0.9f;
  float FontColorG = 0.65f;
  float FontColorB = 0.6f;
  float FontColorA = 0.32f;
  std::string TextureDir = ".";
  std::int32_t TextureNum = 1;
  std::int32_t TextureDuplication = 0;
  float TextureColorR = 1.0f;
  float TextureColorG = 1.0f;
  float TextureColorB = 1.0f;
  float TextureColorA = 0.88f;
  float BackgroundColorR = 0.07f;
  float BackgroundColorG = 0.05f;
  float BackgroundColorB = 0.09f;
  float BackgroundColorA = 1.0f;
  std::int32_t MessengerMode = 0;
  // Frames a second at most on the battery, unless a cap is given (--max-fps); 0: no such cap.
  std::int32_t BatteryFps = 30;
  // Under a host with one process per monitor: 0 each monitor's scene its own, 1 all alike.
  std::int32_t MonitorsMatch = 0;
  // Full screen: "all" shows the scene on every monitor, "primary" (any case) on the primary one
  // only, the others black; any other text is all.
  std::string Monitors = "all";

  std::string DefaultIniPath = "./Tetrabloom.ini";
  std::string IniPath;  // the file this record was loaded from and is saved to

  bool operator==(const Settings&) const = default;
};

inline constexpr std::string_view kSettingsSection = "Config";
// Longest text read for a string or float key, in characters; the rest is cut off.
inline constexpr std::size_t kSettingsReadMax = 255;
// Longest text written for a string key, in characters; the rest is cut off.
inline constexpr std::size_t kSettingsWriteMax = 1023;

using SettingsField =
    std::variant<std::int32_t Settings::*, float Settings::*, std::string Settings::*>;

struct SettingsKey {
  std::string_view key;  // as handed to the store, padding blanks included
  SettingsField field;
};

// The key table, in reading and writing order: a new setting is a field and a row.
inline constexpr auto kSettingsKeys = std::to_array<SettingsKey>({
    {"SCREENWIDTH      ", &Settings::SCREENWIDTH},
    {"SCREENHEIGHT     ", &Settings::SCREENHEIGHT},
    {"THGenerateAlgorithm", &Settings::THGenerateAlgorithm},
    {"GenerationMax    ", &Settings::GenerationMax},
    {"GrowingFactor    ", &Settings::GrowingFactor},
    {"RandomParticles  ", &Settings::RandomParticles},
    {"SplitEnable     ", &Settings::SplitEnable},
    {"InfoEnable      ", &Settings::InfoEnable},
    {"FontName         ", &Settings::FontName},
    {"FontSize         ", &Settings::FontSize},
    {"FontColorR       ", &Settings::FontColorR},
    {"FontColorG       ", &Settings::FontColorG},
    {"FontColorB       ", &Settings::FontColorB},
    {"FontColorA       ", &Settings::FontColorA},
    {"TextureDir       ", &Settings::TextureDir},
    {"TextureNum       ", &Settings::TextureNum},
    {"TextureDuplication", &Settings::TextureDuplication},
    {"TextureColorR    ", &Settings::TextureColorR},
    {"TextureColorG    ", &Settings::TextureColorG},
    {"TextureColorB    ", &Settings::TextureColorB},
    {"TextureColorA    ", &Settings::TextureColorA},
    {"BackgroundColorR ", &Settings::BackgroundColorR},
    {"BackgroundColorG ", &Settings::BackgroundColorG},
    {"BackgroundColorB ", &Settings::BackgroundColorB},
    {"BackgroundColorA ", &Settings::BackgroundColorA},
    {"MessengerMode    ", &Settings::MessengerMode},
    {"BatteryFps       ", &Settings::BatteryFps},
    {"MonitorsMatch    ", &Settings::MonitorsMatch},
    {"Monitors         ", &Settings::Monitors},
});

// Sets every value of the key table to its default; the paths are left alone.
void ApplyDefaultSettings(Settings& settings);

// Defaults, then the values of the file at path (DefaultIniPath when path is empty) if an entry
// of that name exists. Never creates or changes the file.
Settings LoadSettings(std::string_view path);

// The same, keeping what was read in `read` for SaveSettings: the file is opened once. status:
// whether the file could be read (a missing one can).
Settings LoadSettings(std::string_view path, ProfileDocument& read, ProfileStatus& status);

// Writes every key of the table to path (IniPath when empty) in one atomic replacement of the file,
// keeping everything else in it. A value that cannot be stored (see SetProfileString) keeps the
// file's old line while the other keys are written, and is reported. Returns the real outcome (the
// first failure); Message() names the file, the key and the reason.
ProfileStatus SaveSettings(const Settings& settings, std::string_view path);
// The same into `read`, as LoadSettings left it for IniPath, stored over the very file that was
// read: one that changed since, or is not the user's, is refused and left alone (foreign).
// Returns the store's outcome; each key whose value cannot be stored, its line kept as the file
// had it, is in `kept` (the step says which and why).
ProfileStatus SaveSettings(const Settings& settings, ProfileDocument& read,
                           std::vector<ProfileStatus>& kept);

// Walks the key table. Read: loads the file once (an unreadable one reads as empty), writes one
// line to stderr for each float key whose text is not a number, and reports whether the file
// could be read. Write: loads, sets every key it can, stores once; reports a failed
// load or store, else the first key refused.
ProfileStatus ExchangeSettings(Settings& settings, SettingsDirection direction,
                               const std::string& path);

// One value between a field and a loaded document. Read: a missing key keeps the field as it is
// (its default); a float text that is not wholly a number makes the field 0.0 and is reported
// (EINVAL, the step names the key), nothing else fails. Write fails only for a text that cannot
// be stored (line breaks, NUL, not UTF-8).
ProfileStatus ExchangeInt(SettingsDirection direction, ProfileDocument& doc,
                          std::string_view section, std::string_view key, std::int32_t& field);
ProfileStatus ExchangeFloat(SettingsDirection direction, ProfileDocument& doc,
                            std::string_view section, std::string_view key, float& field);
ProfileStatus ExchangeString(SettingsDirection direction, ProfileDocument& doc,
                             std::string_view section, std::string_view key, std::string& field);

// The folder textures are read from: TextureDir, a relative one taken from the settings file's
// folder (IniPath's), so that a file under a host's config folder finds its pictures beside it.
std::string TextureDirectory(const Settings& settings);

// The float a settings text stands for: its strtod value in the "C" locale, narrowed to float,
// when the conversion takes the whole text (up to a NUL); otherwise 0.0 and false.
bool ParseSettingsFloat(const std::string& text, float& value);
float ParseSettingsFloat(const std::string& text);
// "%f" in the "C" locale: six decimals and a full stop.
std::string FormatSettingsFloat(float value);

}  // namespace tetrabloom
