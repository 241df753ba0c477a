#!/usr/bin/env bash
# On-device recognition against whisper.cpp's own whisper-cli, built in Release from the same
# fetched sources (tools/whisper-source-dir) with the same portable CPU baseline as ours, on one
# WAV and one generated model, the two run in turn with the same number of threads.
#
#   bench/whisper_vs_cli.sh [RUNS] [SHAPE]
#
# SHAPE is the generated model's layer sizes: base (default) or tiny (see bench_whisper). The WAV
# is about 25 s of espeak-ng speech at 16 kHz. Prints, per side, the median whole-process wall
# seconds (load and decode), our in-process real-time factor, and the ratio ours / whisper-cli
# (the median of the ratios of each pair of runs). Needs espeak-ng, sox, cmake, ninja and
# /usr/bin/time; run after building (build/bench/bench_whisper). The model, the WAV and the
# whisper-cli build are kept in build/whisper-bench/ for later runs.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-5}
SHAPE=${2:-base}
THREADS=4 # what the engine uses on any machine with at least 4 processors
OURS=build/bench/bench_whisper
[[ -x $OURS ]] || { echo "build $OURS first" >&2; exit 2; }
WORK=build/whisper-bench
mkdir -p "$WORK/model-$SHAPE"

CLI_BUILD=$WORK/whisper-cli-release
CLI=$CLI_BUILD/bin/whisper-cli
if [[ ! -x $CLI ]]; then
  cmake -S "$(tools/whisper-source-dir)" -B "$CLI_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DGGML_NATIVE=OFF -DBUILD_SHARED_LIBS=OFF -DWHISPER_BUILD_TESTS=OFF -DWHISPER_BUILD_SERVER=OFF \
    -DWHISPER_CURL=OFF -DWHISPER_SDL2=OFF -DGGML_CCACHE=OFF > "$WORK/cli-configure.log"
  cmake --build "$CLI_BUILD" --target whisper-cli --parallel 6 > "$WORK/cli-build.log"
fi

MODEL=$WORK/model-$SHAPE/ggml-base.bin
[[ -s $MODEL ]] || "$OURS" --write-model "$MODEL" "$SHAPE"
WAV=$WORK/speech.wav
if [[ ! -s $WAV ]]; then
  espeak-ng -s 150 -w "$WORK/speech-raw.wav" "The quick brown fox jumps over the lazy dog. \
A journey of a thousand miles begins with a single step. The rain in Spain stays mainly in the \
plain. She sells sea shells by the sea shore, and the shells she sells are surely sea shells. \
Peter Piper picked a peck of pickled peppers. How much wood would a woodchuck chuck if a \
woodchuck could chuck wood? All that glitters is not gold, and not all those who wander are lost."
  sox "$WORK/speech-raw.wav" -r 16000 -c 1 -b 16 "$WAV"
  rm -f "$WORK/speech-raw.wav"
fi

# The engine's decoding settings as whisper-cli flags: greedy with 5 candidates at the fallback
# temperatures, English, token timestamps (the full JSON output turns them on), the same
# thresholds. whisper-cli has no switch for the blank suppression that the engine turns off; it
# acts on a window's first token only, and on this model both sides give the same segments.
CLI_ARGS=(-m "$MODEL" -f "$WAV" -t "$THREADS" -l en -bs 1 -bo 5 -tp 0 -tpi 0.2 -et 2.4 -lpt -1 -nth 0.6
  -ojf -of "$WORK/cli-out" -np)
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

"$OURS" "$(dirname "$MODEL")" "$WAV" > /dev/null # warm the page cache with the model
"$CLI" "${CLI_ARGS[@]}" > /dev/null 2>&1

for ((n = 0; n < RUNS; n++)); do
  /usr/bin/time -f "%e" -o "$TMP/t" "$OURS" "$(dirname "$MODEL")" "$WAV" > "$TMP/o"
  ours=$(cat "$TMP/t")
  rtf=$(sed -E 's/.*rtf=([0-9.]+).*/\1/' "$TMP/o")
  /usr/bin/time -f "%e" -o "$TMP/t" "$CLI" "${CLI_ARGS[@]}" > /dev/null 2>&1
  echo "$ours $(cat "$TMP/t") $rtf"
done | python3 -c '
import sys, statistics
rows = [tuple(map(float, line.split())) for line in sys.stdin]
ours = statistics.median(r[0] for r in rows)
cli = statistics.median(r[1] for r in rows)
rtf = statistics.median(r[2] for r in rows)
ratios = sorted(r[0] / r[1] for r in rows)
print(f"whole process (load + decode), median of {len(rows)} runs each, alternating:")
print(f"  ours        {ours:7.3f} s   (in process: real-time factor {rtf:.4f})")
print(f"  whisper-cli {cli:7.3f} s")
print(f"  ratio ours / whisper-cli: median {statistics.median(ratios):.3f}  min {ratios[0]:.3f}  max {ratios[-1]:.3f}")
'
echo "threads=$THREADS shape=$SHAPE load: $(cut -d' ' -f1-3 /proc/loadavg)"
