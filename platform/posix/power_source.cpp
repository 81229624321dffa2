#include "platform/power_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/directory.h"

namespace tetrabloom {
namespace {

// The first line of a small attribute file; empty when it cannot be read.
std::string ReadAttribute(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buffer[64];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

PowerSource ReadPowerSource(const std::string& sysfsRoot) {
  const std::string folder = sysfsRoot + "/class/power_supply/";
  std::vector<std::string> supplies;
  if (!ListDirectory(folder, supplies)) return PowerSource::kUnknown;
  bool battery = false, discharging = false, adapter = false, online = false;
  for (const std::string& name : supplies) {
    const std::string path = folder + name + "/";
    const std::string type = ReadAttribute(path + "type");
    if (type == "Battery") {
      // A bay without its battery lists one that is not present; a wireless mouse's battery
      // has the scope Device and powers nothing of the machine.
      if (ReadAttribute(path + "present") == "0" || ReadAttribute(path + "scope") == "Device") {
        continue;
      }
      battery = true;
      discharging = discharging || ReadAttribute(path + "status") == "Discharging";
    } else if (type == "Mains" || type == "USB" || type == "BrickID" || type == "Wireless") {
      adapter = true;
      online = online || ReadAttribute(path + "online") == "1";
    }
  }
  if (!battery) return PowerSource::kUnknown;
  if (adapter) return online ? PowerSource::kMains : PowerSource::kBattery;
  return discharging ? PowerSource::kBattery : PowerSource::kUnknown;
}

}  // namespace tetrabloom
