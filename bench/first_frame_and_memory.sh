#!/usr/bin/env bash
# Start to the first frame on screen and memory while playing, against mpv on the same clip, the
# two run in turn under one Xvfb display (no sound device: both use a null audio output).
#
#   bench/first_frame_and_memory.sh [RUNS] [CLIP]
#
# CLIP defaults to the shared 1080p clip of the peer baselines. Prints, for each side, the median
# of: milliseconds from main() to the first video frame shown (ours from the benchmark's own
# clock, mpv's from its log line "first video frame after restart shown"), whole-process wall
# seconds of start to first frame and exit, and peak RSS (MiB) at the first frame and over 10 s of
# playing. Needs xvfb-run, mpv, /usr/bin/time; run after building (build/bench/bench_first_frame).
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -n ${DISPLAY:-} ]] || exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
RUNS=${1:-7}
CLIP=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/mirvanta-peers/media/clip1080-30s.mp4}
OURS=build/bench/bench_first_frame
[[ -x $OURS ]] || { echo "build $OURS first" >&2; exit 2; }
[[ -s $CLIP ]] || { echo "no clip at $CLIP (make it with the peers' gen_media.sh clip1080)" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# mpv's GPU output refuses a software renderer unless the context is named.
MPV=(mpv --no-config --vo=gpu --gpu-context=x11egl --ao=null)

run() {
  local n
  for ((n = 0; n < RUNS; n++)); do
    /usr/bin/time -f "%e %M" -o "$WORK/t" "$OURS" "$CLIP" > "$WORK/o" 2>/dev/null || true
    sed -E 's/.*main_entered_ms=([0-9.]+).*first_frame_ms=([0-9.]+).*/\1 \2/' "$WORK/o" \
      | awk -v t="$(cat "$WORK/t")" '{print "ours_frame", $2 - $1; split(t, a, " "); print "ours_wall", a[1]; print "ours_rss", a[2] / 1024}'
    rm -f "$WORK/mpv.log"
    /usr/bin/time -f "%e %M" -o "$WORK/t" "${MPV[@]}" --frames=1 --log-file="$WORK/mpv.log" "$CLIP" > /dev/null 2>&1 || true
    grep -m1 'first video frame after restart shown' "$WORK/mpv.log" | sed -E 's/^\[ *([0-9.]+)\].*/\1/' \
      | awk -v t="$(cat "$WORK/t")" '{print "mpv_frame", $1 * 1000; split(t, a, " "); print "mpv_wall", a[1]; print "mpv_rss", a[2] / 1024}'
  done
  for ((n = 0; n < 3; n++)); do
    /usr/bin/time -f "%M" -o "$WORK/t" "$OURS" --play 10 "$CLIP" > /dev/null 2>&1 || true
    awk '{print "ours_rss_playing", $1 / 1024}' "$WORK/t"
    /usr/bin/time -f "%M" -o "$WORK/t" "${MPV[@]}" --length=10 "$CLIP" > /dev/null 2>&1 || true
    awk '{print "mpv_rss_playing", $1 / 1024}' "$WORK/t"
  done
}

run | python3 -c '
import sys, statistics
v = {}
for line in sys.stdin:
    k, x = line.split()
    v.setdefault(k, []).append(float(x))
med = {k: statistics.median(x) for k, x in v.items()}
for what, unit in (("frame", "ms from main() to the first frame"), ("wall", "s whole process, first frame then exit"),
                   ("rss", "MiB peak at the first frame"), ("rss_playing", "MiB peak over 10 s of playing")):
    o, m = med.get("ours_" + what), med.get("mpv_" + what)
    if o is not None and m is not None:
        n = len(v["ours_" + what])
        print(f"{unit:45s} ours {o:8.2f}  mpv {m:8.2f}  ratio {o / m:.2f}  (runs {n})")
'
