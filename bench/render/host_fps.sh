#!/bin/bash
# Frames per second under a saver host: the program draws into the root window of an Xvfb of the
# given size (`--root`, as xscreensaver starts it), with the default settings in a fresh settings
# folder, so the scene is the near-empty one of the first seconds. Beside it, in the same run and
# interleaved with it, xscreensaver's sierpinski3d at depth 3 where it is installed.
# Rates come from a small preloaded library that counts eglSwapBuffers / glXSwapBuffers (and
# XShmPutImage, with which the program shows frames of the window's size) and
# writes the rate every half second (Mesa's HUD dump is lost when a hack dies of SIGTERM with it
# still buffered): the median of the last two thirds of each run, then the median over rounds.
#
#   bench/render/host_fps.sh [--seconds 12] [--rounds 3] [--sizes "1920x1080 3840x2160"]
#                            [--program build/release/saver/Tetrabloom] [--extra "ARGS"] [--egl]
#                            [--baseline OTHER-BUILD]
# --egl adds an interleaved run of ours presenting through EGL (TETRABLOOM_X11_GL=egl);
# --baseline one of another build of the program (an earlier commit's), for before and after.
set -u
seconds=12
rounds=3
sizes="1920x1080 3840x2160"
program="$(dirname "$0")/../../build/release/saver/Tetrabloom"
extra=""
egl=0
baseline=""
peer=/usr/libexec/xscreensaver/sierpinski3d
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --extra) extra=$2; shift 2 ;;
    --egl) egl=1; shift ;;
    --baseline) baseline=$(readlink -f "$2"); shift 2 ;;
    *) echo "usage: $0 [--seconds S] [--rounds N] [--sizes \"WxH ...\"] [--program P] [--extra ARGS]" >&2
       exit 2 ;;
  esac
done
program=$(readlink -f "$program")
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
command -v Xvfb > /dev/null || { echo "Xvfb is missing" >&2; exit 1; }
# Unpaced where the program paces itself under hosts.
if "$program" --help 2>&1 | grep -q -- "--max-fps"; then extra="--max-fps 0 $extra"; fi
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2> /dev/null && wait "$server" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The median of the last two thirds of the HUD's samples in file $1.
settled() {
  local n
  n=$(wc -l < "$1")
  tail -n $((n - n / 3)) "$1" | median
}

median() {
  tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) print "nan"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# run NAME COMMAND...: one run of $seconds, prints its settled rate.
run() {
  local name=$1; shift
  local dir="$work/$name.$RANDOM"
  mkdir -p "$dir"
  (cd "$work/home" && LD_PRELOAD="$work/swaps.so" SWAP_RATE_FILE="$dir/fps" \
     HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" exec "$@" > /dev/null 2>&1) &
  local pid=$!
  sleep "$seconds"
  kill -TERM "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  if [ -s "$dir/fps" ]; then settled "$dir/fps"; else echo nan; fi
}

cat > "$work/swaps.c" << 'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static double last;
static int frames;
static FILE* out;
static __thread int inSwap;
static void Count(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  const double now = t.tv_sec + t.tv_nsec * 1e-9;
  if (out == NULL) {
    const char* path = getenv("SWAP_RATE_FILE");
    out = fopen(path ? path : "/dev/null", "w");
    last = now;
  }
  ++frames;
  if (now - last >= 0.5) {
    fprintf(out, "%.3f\n", frames / (now - last));
    fflush(out);
    frames = 0;
    last = now;
  }
}
unsigned eglSwapBuffers(void* display, void* surface) {
  static unsigned (*next)(void*, void*);
  if (!next) next = (unsigned (*)(void*, void*))dlsym(RTLD_NEXT, "eglSwapBuffers");
  Count();
  return next(display, surface);
}
int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int sx, int sy,
                 int dx, int dy, unsigned w, unsigned h, int sendEvent) {
  static int (*next)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned,
                     int);
  if (!next) next = (int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned,
                             unsigned, int))dlsym(RTLD_NEXT, "XShmPutImage");
  if (!inSwap) Count();  /* GLX's own present under glXSwapBuffers counts once */
  return next(display, drawable, gc, image, sx, sy, dx, dy, w, h, sendEvent);
}
void glXSwapBuffers(void* display, unsigned long drawable) {
  static void (*next)(void*, unsigned long);
  if (!next) next = (void (*)(void*, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
  Count();
  inSwap = 1;
  next(display, drawable);
  inSwap = 0;
}
EOF
cc -shared -fPIC -O2 -o "$work/swaps.so" "$work/swaps.c" -ldl || exit 1
mkdir -p "$work/home/config"
printf "%-10s %12s %12s %10s\n" "size" "ours_fps" "peer_fps" "ours/peer"
for size in $sizes; do
  ready="$work/ready"
  rm -f "$ready"
  exec 9> "$ready"
  Xvfb -displayfd 9 -screen 0 "${size}x24" -nolisten tcp > /dev/null 2>&1 &
  server=$!
  exec 9>&-
  for _ in $(seq 100); do [ -s "$ready" ] && break; sleep 0.1; done
  display=":$(head -n1 "$ready")"
  ours=""; theirs=""; viaEgl=""; before=""
  for _ in $(seq "$rounds"); do
    # shellcheck disable=SC2086
    ours="$ours $(DISPLAY=$display run ours "$program" --root $extra)"
    if [ -n "$baseline" ]; then
      # shellcheck disable=SC2086
      before="$before $(DISPLAY=$display run before "$baseline" --root $extra)"
    fi
    if [ "$egl" = 1 ]; then
      # shellcheck disable=SC2086
      viaEgl="$viaEgl $(DISPLAY=$display TETRABLOOM_X11_GL=egl run egl "$program" --root $extra)"
    fi
    if [ -x "$peer" ]; then
      theirs="$theirs $(DISPLAY=$display run peer "$peer" --root --depth 3 --delay 0)"
    fi
  done
  kill "$server" 2> /dev/null; wait "$server" 2> /dev/null; server=""
  if [ "$egl" = 1 ]; then
    e=$(echo "$viaEgl" | median)
    printf "%-10s ours through EGL %.1f fps, GLX/EGL %.2f   (rounds:%s)\n" "$size" "$e" \
      "$(awk -v a="$(echo "$ours" | median)" -v b="$e" 'BEGIN { print (b > 0) ? a / b : 0 }')" "$viaEgl"
  fi
  if [ -n "$baseline" ]; then
    b=$(echo "$before" | median)
    printf "%-10s baseline %.1f fps, ours/baseline %.2f   (rounds:%s)\n" "$size" "$b" \
      "$(awk -v a="$(echo "$ours" | median)" -v b="$b" 'BEGIN { print (b > 0) ? a / b : 0 }')" "$before"
  fi
  o=$(echo "$ours" | median)
  if [ -n "$theirs" ]; then
    p=$(echo "$theirs" | median)
    printf "%-10s %12.1f %12.1f %10.2f   (rounds: ours%s; peer%s)\n" "$size" "$o" "$p" \
      "$(awk -v a="$o" -v b="$p" 'BEGIN { print (b > 0) ? a / b : 0 }')" "$ours" "$theirs"
  else
    printf "%-10s %12.1f %12s %10s   (rounds:%s; peer not installed)\n" "$size" "$o" "-" "-" "$ours"
  fi
done
