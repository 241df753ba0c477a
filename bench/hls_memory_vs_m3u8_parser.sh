#!/usr/bin/env bash
# Peak memory and time of parsing the lean media playlists (200,000 and 400,000 segments, a key
# every 1,000) against m3u8-parser under node, the two run in turn, whole process each.
#
#   bench/hls_memory_vs_m3u8_parser.sh PEERS_DIR [RUNS]
#
# PEERS_DIR holds the peer baselines' m3u8_parse.mjs and gen_playlists.py, with node_modules
# installed (npm ci). The 200,000-segment playlist is the peers' media-200k-lean.m3u8 (made when
# missing); the 400,000-segment one is made by the same generator with twice the segments, beside
# it. Prints per input the median peak RSS (MiB) and wall seconds of each side and the median of
# the per-pair ratios ours / m3u8-parser. Needs node and /usr/bin/time; run after building
# (build/bench/bench_hls).
set -euo pipefail
cd "$(dirname "$0")/.."
PEERS=$(cd "${1:?usage: $0 PEERS_DIR [RUNS]}" && pwd)
RUNS=${2:-5}
OURS=$PWD/build/bench/bench_hls
[[ -x $OURS ]] || { echo "build $OURS first" >&2; exit 2; }
[[ -d $PEERS/node_modules/m3u8-parser ]] || { echo "run npm ci in $PEERS first" >&2; exit 2; }
D=${XDG_CACHE_HOME:-$HOME/.cache}/mirvanta-peers/m3u8
[[ -s $D/media-200k-lean.m3u8 ]] || python3 "$PEERS/gen_playlists.py" "$D" > /dev/null
if [[ ! -s $D/media-400k-lean.m3u8 ]]; then
  python3 - "$PEERS" "$D/media-400k-lean.m3u8" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import gen_playlists
gen_playlists.SEGMENTS = 400_000
gen_playlists.media(sys.argv[2], False)
PY
fi
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

for input in media-200k-lean media-400k-lean; do
  for ((n = 0; n < RUNS; n++)); do
    /usr/bin/time -f "%e %M" -o "$TMP/ours" "$OURS" --once "$D/$input.m3u8" > /dev/null
    (cd "$PEERS" && /usr/bin/time -f "%e %M" -o "$TMP/peer" node m3u8_parse.mjs "$D/$input.m3u8" > /dev/null)
    echo "$(cat "$TMP/ours") $(cat "$TMP/peer")"
  done | python3 -c '
import sys, statistics
name = sys.argv[1]
rows = [tuple(map(float, line.split())) for line in sys.stdin]
med = lambda i: statistics.median(r[i] for r in rows)
ratio = lambda a, b: statistics.median(r[a] / r[b] for r in rows)
print(f"{name}: {len(rows)} runs each, alternating")
print(f"  peak RSS   ours {med(1) / 1024:7.1f} MiB  m3u8-parser {med(3) / 1024:7.1f} MiB  ratio {ratio(1, 3):.3f}")
print(f"  wall       ours {med(0):7.2f} s    m3u8-parser {med(2):7.2f} s    ratio {ratio(0, 2):.3f}")
' "$input"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
