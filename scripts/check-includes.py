#!/usr/bin/env python3
"""Fails on an include that breaks the dependency order of the source folders.

Each folder may include itself and the folders listed for it, nothing else: the order is
math, platform <- generator <- scene <- render <- saver, and benchmark <- generator; resources
(embedded data) is included by render and saver only. Portable
folders also include no OS, window-system or GL header (those belong in platform/ and render/).
"""
import pathlib
import re
import subprocess
import sys

ALLOWED = {
    "math": set(),
    "resources": set(),  # embedded data only
    "platform": set(),
    "generator": {"math", "platform"},
    "benchmark": {"generator", "math", "platform"},
    "scene": {"generator", "math", "platform"},
    "render": {"resources", "scene", "generator", "math", "platform"},
    "saver": {"render", "resources", "scene", "generator", "math", "platform"},
}
PORTABLE = {"math", "generator", "benchmark", "scene", "saver"}
# Headers that tie code to one OS, window system or graphics API.
SYSTEM = re.compile(
    r"^(X11/|EGL/|GL/|GLES|glad/|KHR/|sys/|windows\.h|unistd\.h|pthread\.h|fcntl\.h|iconv\.h|"
    r"langinfo\.h|dirent\.h|dlfcn\.h|signal\.h|spawn\.h|time\.h|poll\.h|png\.h|jpeglib\.h|"
    r"ft2build\.h|fontconfig/)"
)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    files = subprocess.run(
        ["git", "ls-files", "*.cpp", "*.h", "*.c"], cwd=root, check=True, capture_output=True,
        text=True).stdout.split()
    errors = []
    for name in files:
        folder = name.split("/", 1)[0]
        if folder not in ALLOWED:
            continue  # tests/, bench/ and tools may include what they exercise
        for number, line in enumerate((root / name).read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, path = match.groups()
            if kind == '"':
                target = path.split("/", 1)[0] if "/" in path else folder
                if target != folder and target not in ALLOWED[folder]:
                    errors.append(f"{name}:{number}: {folder}/ may not include {path}")
            elif folder in PORTABLE and SYSTEM.match(path):
                errors.append(f"{name}:{number}: portable {folder}/ may not include <{path}>")
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        print(f"{len(errors)} include(s) against the dependency order", file=sys.stderr)
        return 1
    print(f"includes: {len(files)} files follow the dependency order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
