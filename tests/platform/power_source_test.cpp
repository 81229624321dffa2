/*
 * Builds fake kernel power-supply trees in a temporary folder and checks which PowerSource
 * ReadPowerSource infers from them. Each case writes one folder per supply under
 * class/power_supply with its attribute files, newline-terminated, and passes the tree's root. An
 * online mains or USB adapter gives mains; adapters that are all offline, or a discharging
 * battery, give battery. A device-scoped battery, an absent battery, a charged battery with no
 * adapter, or no supplies at all give unknown.
 */
#include "platform/power_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tetrabloom {
namespace {

#ifndef _WIN32
using test_support::TempDir;
using test_support::WriteBytes;

// One power supply as the kernel lists it: its folder's name and attribute files.
struct Supply {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
};

struct PowerCase {
  const char* what;
  std::vector<Supply> supplies;
  PowerSource expected;
};

TEST(PowerSource, ReadFromTheKernelsPowerSupplies) {
  const Supply battery{"BAT0", {{"type", "Battery\n"}, {"present", "1\n"}, {"status", "Full\n"}}};
  const Supply discharging{"BAT0", {{"type", "Battery\n"}, {"status", "Discharging\n"}}};
  const Supply acOn{"AC", {{"type", "Mains\n"}, {"online", "1\n"}}};
  const Supply acOff{"AC", {{"type", "Mains\n"}, {"online", "0\n"}}};
  // Two USB supplies, one offline and one online: a single online adapter among offline ones must
  // still give mains.
  const Supply usbOff{"ucsi-source-psy-USBC000:001", {{"type", "USB\n"}, {"online", "0\n"}}};
  const Supply usbOn{"ucsi-source-psy-USBC000:002", {{"type", "USB\n"}, {"online", "1\n"}}};
  const Supply mouse{"hidpp_battery_0",
                     {{"type", "Battery\n"}, {"scope", "Device\n"}, {"status", "Discharging\n"}}};
  const PowerCase cases[] = {
      {"laptop on its adapter", {battery, acOn}, PowerSource::kMains},
      {"laptop unplugged", {discharging, acOff}, PowerSource::kBattery},
      {"charged over USB-C while the barrel plug is out",
       {battery, acOff, usbOff, usbOn},
       PowerSource::kMains},
      {"every adapter offline", {battery, acOff, usbOff}, PowerSource::kBattery},
      {"no adapter listed, discharging", {discharging}, PowerSource::kBattery},
      {"no adapter listed, charged", {battery}, PowerSource::kUnknown},
      {"desktop with a mains supply only", {acOn}, PowerSource::kUnknown},
      {"empty battery bay",
       {{"BAT1", {{"type", "Battery\n"}, {"present", "0\n"}}}, acOff},
       PowerSource::kUnknown},
      {"desktop with a wireless mouse's battery", {mouse}, PowerSource::kUnknown},
      {"nothing listed", {}, PowerSource::kUnknown},
  };
  for (const PowerCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    std::filesystem::create_directories(root / "class/power_supply");
    for (const Supply& supply : c.supplies) {
      const std::string folder = root / ("class/power_supply/" + supply.name);
      std::filesystem::create_directories(folder);
      for (const auto& [file, text] : supply.attributes) WriteBytes(folder + "/" + file, text);
    }
    EXPECT_EQ(ReadPowerSource(root.Path()), c.expected);
  }
  TempDir empty;
  // A root that does not exist gives unknown rather than a failure.
  EXPECT_EQ(ReadPowerSource(empty / "missing"), PowerSource::kUnknown);
}
#endif

}  // namespace
}  // namespace tetrabloom
