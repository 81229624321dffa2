#!/usr/bin/env python3
"""Sets the scales of KWin's outputs in one change, as a display settings page would, through
kde_output_management_v2 (KWin lets any client have it under KWIN_WAYLAND_NO_PERMISSION_CHECKS):
kscreen-doctor, which does the same, crashes on a virtual output.

  kwin_output_scale.py OUTPUT SCALE [OUTPUT SCALE ...]    (SCALE: 1.5, 2, ...)
"""
import struct
import sys

from wl_click import Connection, string


def main():
    wanted = dict(zip(sys.argv[1::2], map(float, sys.argv[2::2])))
    c = Connection()
    registry = c.new_id()
    c.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    found = []

    def on_global(obj, opcode, payload):
        if obj == registry and opcode == 0:
            number, length = struct.unpack_from("<II", payload)
            found.append((number, payload[8:8 + length - 1].decode()))

    c.roundtrip(on_global)
    bind = lambda number, interface, version: (
        c.send(registry, 0, struct.pack("<I", number) + string(interface) +
               struct.pack("<II", version, c.next_id)), c.new_id())[1]
    managers = [n for n, interface in found if interface == "kde_output_management_v2"]
    if not managers:
        sys.exit("the compositor lends no output management")
    manager = bind(managers[0], "kde_output_management_v2", 1)
    devices = {bind(n, "kde_output_device_v2", 2): None
               for n, interface in found if interface == "kde_output_device_v2"}

    def on_device(obj, opcode, payload):
        if obj in devices and opcode == 14:  # name
            length = struct.unpack_from("<I", payload)[0]
            devices[obj] = payload[4:4 + length - 1].decode()

    c.roundtrip(on_device)
    configuration = c.new_id()
    c.send(manager, 0, struct.pack("<I", configuration))  # create_configuration
    for name, scale in wanted.items():
        named = [device for device, device_name in devices.items() if device_name == name]
        if not named:
            sys.exit(f"no output is named {name} (there are: {', '.join(map(str, devices.values()))})")
        c.send(configuration, 4, struct.pack("<Ii", named[0], round(scale * 256)))  # scale, fixed
    c.send(configuration, 5)  # apply
    outcome = []
    while not outcome:
        c.roundtrip(lambda obj, opcode, _: outcome.append(opcode)
                    if obj == configuration else None)
    if outcome[0] != 0:  # applied
        sys.exit("the compositor refused the scale")


if __name__ == "__main__":
    main()
