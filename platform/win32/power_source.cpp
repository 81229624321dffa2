/*
 * Tells battery from mains power through GetSystemPowerStatus; a failed call, a battery flag of
 * 128 or 255, or any other line status gives kUnknown.
 */
#include "platform/power_source.h"

#include <windows.h>

namespace tetrabloom {

PowerSource ReadPowerSource(const std::string&) {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return PowerSource::kUnknown;
  // 128: no system battery.
  if (status.BatteryFlag == 128 || status.BatteryFlag == 255) return PowerSource::kUnknown;
  switch (status.ACLineStatus) {
    case 0:
      return PowerSource::kBattery;
    case 1:
      return PowerSource::kMains;
    default:
      return PowerSource::kUnknown;
  }
}

}  // namespace tetrabloom
