// Where the machine's power comes from, so that a program can draw less on a battery.
#pragma once

#include <string>

namespace tetrabloom {

enum class PowerSource {
  kMains,
  kBattery,
  kUnknown,  // no battery, or nothing says (a desktop, a virtual machine)
};

// POSIX: from <sysfsRoot>/class/power_supply. On the battery when one of the machine's own is
// present and the supplies that feed it (types Mains, USB, BrickID, Wireless) are all offline;
// with none listed, when a battery says it is discharging. Windows: the system's power status
// (sysfsRoot unused). A few small file reads: cheap enough to ask every few seconds.
PowerSource ReadPowerSource(const std::string& sysfsRoot = "/sys");

}  // namespace tetrabloom
