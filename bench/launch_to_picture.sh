#!/usr/bin/env bash
# Launch to the picture on screen: the real `mirvanta FILE` against `mpv FILE`, started in turn
# (ours, mpv, ours, mpv, ...) on one Xvfb display, each timed from its launch until a frame of the
# clip shows on the screen (bench_launch_to_picture polls the X root window). Everything a user
# waits for is inside: the dynamic loader, the start before main(), the window, the decoding.
#
#   bench/launch_to_picture.sh [RUNS] [CLIP]
#
# CLIP defaults to the shared 1080p clip of the peer baselines (a colour test pattern). Prints
# both medians with min and max, and the median of the per-pair ratios ours / mpv. Needs
# xvfb-run and mpv; run after building (build/src/app/mirvanta, build/bench/bench_launch_to_picture).
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -n ${DISPLAY:-} ]] || exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
RUNS=${1:-11}
CLIP=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/mirvanta-peers/media/clip1080-30s.mp4}
POLL=build/bench/bench_launch_to_picture
OURS=build/src/app/mirvanta
for tool in "$POLL" "$OURS"; do [[ -x $tool ]] || { echo "build $tool first" >&2; exit 2; }; done
[[ -s $CLIP ]] || { echo "no clip at $CLIP (make it with the peers' gen_media.sh clip1080)" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# The player on a preferences file of its own with the terms accepted (so it opens on the player
# screen, as it does for a user past the first start), as its own instance.
mkdir -m 700 "$WORK/run"
printf '{"version":1,"values":{"tos_accepted":{"type":"bool","value":true}}}' > "$WORK/preferences.json"
# mpv's GPU output refuses a software renderer unless the context is named.
MPV=(mpv --no-config --vo=gpu --gpu-context=x11egl --ao=null)

measure() {
  "$POLL" -- "$@" | sed -n 's/^launch_to_picture_ms=\([0-9.]*\).*/\1/p'
}

# One of each first, not counted: the files and libraries come into the page cache.
XDG_RUNTIME_DIR=$WORK/run measure "$OURS" --preferences "$WORK/preferences.json" "$CLIP" > /dev/null || true
measure "${MPV[@]}" "$CLIP" > /dev/null || true
for ((n = 0; n < RUNS; n++)); do
  ours=$(XDG_RUNTIME_DIR=$WORK/run measure "$OURS" --preferences "$WORK/preferences.json" "$CLIP" || true)
  mpv=$(measure "${MPV[@]}" "$CLIP" || true)
  [[ -n $ours && -n $mpv ]] && echo "$ours $mpv"
done | python3 -c '
import sys, statistics
pairs = [tuple(map(float, line.split())) for line in sys.stdin if line.strip()]
if not pairs:
    sys.exit("no run showed a picture")
ours = [p[0] for p in pairs]
mpv = [p[1] for p in pairs]
ratios = [o / m for o, m in pairs]
print(f"launch to picture, ms      median    min    max   (pairs {len(pairs)})")
print(f"  mirvanta               {statistics.median(ours):8.1f} {min(ours):6.1f} {max(ours):6.1f}")
print(f"  mpv                    {statistics.median(mpv):8.1f} {min(mpv):6.1f} {max(mpv):6.1f}")
print(f"  ratio per pair         {statistics.median(ratios):8.2f} {min(ratios):6.2f} {max(ratios):6.2f}")
'
