#!/usr/bin/env python3
"""Fails on an include that breaks the dependency order of the source folders.

Each folder may include itself and the folders listed for it, nothing else: the order is
math, platform <- generator <- scene <- render <- saver, and benchmark <- generator; resources
(embedded data) is included by render and saver only. Portable
folders also include no OS, window-system or GL header (those belong in platform/ and render/).
In render/, each library's headers stand only in the files that bind it (the codecs, the glyph
rasterisers, the GL loader), and no OS or window-system header stands anywhere. In platform/,
EGL's headers stand only in the EGL contexts' folder, so that EGL holds no window-system type.
Across the whole tree, each backend's headers stand only in its own files: X11 and GLX in the X11
window system's folder (and in tests and benchmarks, which drive X servers themselves), Wayland's
in the Wayland window system's, Windows' only in Windows files (a win32/ or wgl/ folder, the WIC
and GDI bindings, or under #ifdef _WIN32).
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
    r"ft2build\.h|fontconfig/|wincodec\.h|objbase\.h)"
)
# render/: the files each library's headers may appear in.
RENDER_BINDINGS = [
    (re.compile(r"^(png\.h|jpeglib\.h)$"), {"render/image_codecs_png_jpeg.cpp"}),
    (re.compile(r"^(wincodec\.h|objbase\.h)$"), {"render/image_codecs_wic.cpp"}),
    (re.compile(r"^(ft2build\.h|fontconfig/)"), {"render/font_atlas_freetype.cpp"}),
    (re.compile(r"^windows\.h$"), {"render/image_codecs_wic.cpp", "render/font_atlas_gdi.cpp"}),
    (re.compile(r"^glad/"), {"render/gl_api.h"}),
]
# platform/: the folder each window-system or GL API's headers may appear in.
PLATFORM_BINDINGS = [
    (re.compile(r"^(EGL/|KHR/)"), "platform/egl/"),
]
# Every file: a backend's headers and the places (path prefixes) they may stand in.
BACKENDS = [
    (re.compile(r"^(X11/|GL/glx)"), ("platform/x11/", "tests/", "bench/")),
    (re.compile(r"^(wayland-|xkbcommon/)"), ("platform/wayland/",)),
]
WINDOWS_HEADER = re.compile(
    r"^(win[a-z0-9_]*|shellapi|shlobj|shlwapi|objbase|ole2|oleauto|mmsystem|dwmapi|powrprof|"
    r"commctrl|knownfolders|dbt|psapi|tlhelp32|wtsapi32|d3d[a-z0-9_]*|dxgi[a-z0-9_]*|GL/wgl[a-z]*)"
    r"\.h$",
    re.IGNORECASE,
)
WINDOWS_FILE = re.compile(r"(^|/)(win32|wgl)/|_(wic|gdi)\.cpp$")
CONDITIONAL = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def windows_guarded_lines(lines):
    """For each line, whether it stands in a branch that is taken only where _WIN32 is defined."""
    stack = []  # per open #if: [whether this branch needs _WIN32, whether its #else would]
    guarded = []
    for line in lines:
        match = CONDITIONAL.match(line)
        if match:
            word, rest = match.groups()
            names_win32 = "_WIN32" in rest and "&&" not in rest and "||" not in rest
            negated = word == "ifndef" or "!" in rest
            if word in ("if", "ifdef", "ifndef"):
                stack.append([names_win32 and not negated, names_win32 and negated])
            elif word == "elif" and stack:
                stack[-1] = [names_win32 and not negated, False]
            elif word == "else" and stack:
                stack[-1] = [stack[-1][1], False]
            elif word == "endif" and stack:
                stack.pop()
        guarded.append(any(branch for branch, _ in stack))
    return guarded


def backend_error(name, path, guarded):
    """Why a header of one backend may not stand in this file; None where it may."""
    for pattern, homes in BACKENDS:
        if pattern.match(path) and not name.startswith(homes):
            return f"<{path}> belongs in {', '.join(homes)} only"
    if WINDOWS_HEADER.match(path) and not WINDOWS_FILE.search(name) and not guarded:
        return f"<{path}> belongs in Windows files only (win32/, wgl/, or under #ifdef _WIN32)"
    return None


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent
    files = subprocess.run(
        ["git", "ls-files", "*.cpp", "*.h", "*.c"], cwd=root, check=True, capture_output=True,
        text=True).stdout.split()
    errors = []
    for name in files:
        folder = name.split("/", 1)[0]
        lines = (root / name).read_text(encoding="utf-8").splitlines()
        guarded = windows_guarded_lines(lines)
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, path = match.groups()
            if kind == "<" and (why := backend_error(name, path, guarded[number - 1])):
                errors.append(f"{name}:{number}: {why}")
            elif folder not in ALLOWED:
                continue  # tests/, bench/ and tools may include what they exercise
            elif kind == '"':
                target = path.split("/", 1)[0] if "/" in path else folder
                if target != folder and target not in ALLOWED[folder]:
                    errors.append(f"{name}:{number}: {folder}/ may not include {path}")
            elif folder in PORTABLE and SYSTEM.match(path):
                errors.append(f"{name}:{number}: portable {folder}/ may not include <{path}>")
            elif folder == "platform" and any(p.match(path) for p, _ in PLATFORM_BINDINGS):
                home = next(h for pattern, h in PLATFORM_BINDINGS if pattern.match(path))
                if not name.startswith(home):
                    errors.append(f"{name}:{number}: <{path}> belongs in {home} only")
            elif folder == "render" and SYSTEM.match(path):
                binders = next((f for pattern, f in RENDER_BINDINGS if pattern.match(path)), set())
                if name not in binders:
                    where = ", ".join(sorted(binders)) or "platform/"
                    errors.append(f"{name}:{number}: <{path}> belongs in {where} only")
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        print(f"{len(errors)} include(s) against the dependency order", file=sys.stderr)
        return 1
    print(f"includes: {len(files)} files follow the dependency order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
