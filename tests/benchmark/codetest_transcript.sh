#!/bin/sh
# codetest_transcript.sh REFERENCE WINDOWS_EXE
# Runs the same dialogues through a native Tetrabloom_CodeTest (REFERENCE, writing UTF-8) and the
# Windows one under Wine (writing code page 932 with CR LF line ends, as a Windows console program
# in text mode does), and compares the transcripts with the measured times masked.
set -eu
reference=$1
windows=$2
here=$(cd "$(dirname "$0")" && pwd)
run_wine=$here/../../scripts/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Times in milliseconds vary from run to run; everything else must match byte for byte.
mask() {
  sed -E -e 's/(所要時間は )[-0-9.e+]+/\1#/' -e 's/(今回: )[-0-9.e+]+/\1#/' \
    -e 's/^(最小処理時間: |最大処理時間: |平均処理時間: |　標準偏差　: ).*/\1#/'
}

status=0
# Listings of generations 2 to 7, timings of 8 to 13, the refusal of 14; then a benchmark of
# generation 1.
listings="$(printf '\n\n'; printf 'Y\n%.0s' 1 2 3 4 5 6; printf 'y\n%.0s' 1 2 3 4 5 6; printf 'n\n\n')"
benchmark="$(printf '\n\nn\ny\n\n')"
for name in listings benchmark; do
  eval "input=\$$name"
  printf '%s\n' "$input" >"$work/$name.in"
  LC_ALL=C "$reference" <"$work/$name.in" >"$work/$name.linux"
  "$run_wine" "$windows" <"$work/$name.in" >"$work/$name.cp932"
  if ! grep -q "$(printf '\r')\$" "$work/$name.cp932"; then
    echo "$name: the Windows transcript has no CR LF line ends" >&2
    status=1
  fi
  # iconv fails on bytes that are not code page 932.
  tr -d '\r' <"$work/$name.cp932" | iconv -f CP932 -t UTF-8 >"$work/$name.windows"
  mask <"$work/$name.linux" >"$work/$name.linux.masked"
  mask <"$work/$name.windows" >"$work/$name.windows.masked"
  if cmp -s "$work/$name.linux.masked" "$work/$name.windows.masked"; then
    echo "$name: transcripts equal ($(wc -l <"$work/$name.linux") lines)"
  else
    echo "$name: transcripts differ:" >&2
    diff -u "$work/$name.linux.masked" "$work/$name.windows.masked" | head -40 >&2
    status=1
  fi
done
exit $status
