#!/usr/bin/env python3
"""Clicks the left button at X Y of a wlroots compositor's layout, through a virtual pointer
(zwlr_virtual_pointer_manager_v1), speaking the Wayland wire protocol itself: no tool for it is
packaged for Debian 12.

  wl_click.py X Y WIDTH HEIGHT    (WIDTH x HEIGHT: the layout's extent)
"""
import os
import socket
import struct
import sys
import time

BTN_LEFT = 0x110


class Connection:
    def __init__(self):
        runtime = os.environ["XDG_RUNTIME_DIR"]
        display = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(display if display.startswith("/") else os.path.join(runtime, display))
        self.next_id = 2  # 1 is wl_display
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(payload)) << 16 | opcode) + payload)

    def events(self):
        """Reads what has come: (object, opcode, payload) tuples."""
        self.buffer += self.sock.recv(65536)
        while len(self.buffer) >= 8:
            obj, word = struct.unpack_from("<II", self.buffer)
            size = word >> 16
            if len(self.buffer) < size:
                break
            yield obj, word & 0xFFFF, self.buffer[8:size]
            self.buffer = self.buffer[size:]

    def roundtrip(self, on_event):
        done = self.new_id()
        self.send(1, 0, struct.pack("<I", done))  # wl_display.sync
        while True:
            for obj, opcode, payload in self.events():
                if obj == done:
                    return
                if obj == 1 and opcode == 0:  # wl_display.error
                    sys.exit("protocol error: " + repr(payload))
                on_event(obj, opcode, payload)


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def main():
    x, y, width, height = (int(v) for v in sys.argv[1:5])
    c = Connection()
    registry = c.new_id()
    c.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    globals_ = {}

    def on_global(obj, opcode, payload):
        if obj == registry and opcode == 0:
            name, length = struct.unpack_from("<II", payload)
            interface = payload[8:8 + length - 1].decode()
            globals_[interface] = (name, struct.unpack_from("<I", payload, 8 + length + (-length % 4))[0])

    c.roundtrip(on_global)
    if "zwlr_virtual_pointer_manager_v1" not in globals_:
        sys.exit("the compositor has no virtual pointers")
    name, _ = globals_["zwlr_virtual_pointer_manager_v1"]
    manager = c.new_id()
    c.send(registry, 0, struct.pack("<I", name) + string("zwlr_virtual_pointer_manager_v1") +
           struct.pack("<II", 1, manager))
    pointer = c.new_id()
    c.send(manager, 0, struct.pack("<II", 0, pointer))  # create_virtual_pointer(default seat)
    # The seat gains a pointer; clients bind it before the click comes.
    c.roundtrip(lambda *_: None)
    time.sleep(0.5)
    ms = lambda: int(time.monotonic() * 1000) & 0xFFFFFFFF
    c.send(pointer, 1, struct.pack("<IIIII", ms(), x, y, width, height))  # motion_absolute
    c.send(pointer, 4, struct.pack("<I", ms()))  # frame
    time.sleep(0.2)
    for state in (1, 0):
        c.send(pointer, 2, struct.pack("<III", ms(), BTN_LEFT, state))  # button
        c.send(pointer, 4, struct.pack("<I", ms()))
    c.roundtrip(lambda *_: None)
    time.sleep(0.3)


if __name__ == "__main__":
    main()
