#!/usr/bin/env bash
# Builds the sound benchmark, runs every measurement once and writes
# bench/sound-report.md.
#
#   bench/sound.sh                    30 runs per latency case, 200 memory cycles
#   RUNS=50 CYCLES=500 bench/sound.sh
#   BUILD_DIR=/tmp/b bench/sound.sh   another build directory (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${RUNS:-30}
cycles=${CYCLES:-200}
report=$root/bench/sound-report.md

if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DTAPBELL_BENCHMARKS=ON > /dev/null
else
    cmake -S "$root" -B "$build" -G Ninja -DTAPBELL_BENCHMARKS=ON > /dev/null
fi
cmake --build "$build" --target sound_bench > /dev/null
bench=$build/bench/sound_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

failed=0
# measure NAME DRIVER ARGS...: one section of the report into $work/NAME.md.
measure() {
    local name=$1 driver=$2
    shift 2
    echo "sound.sh: $name ($driver)" >&2
    if ! SDL_AUDIODRIVER=$driver "$bench" "$@" > "$work/$name.md" 2> "$work/$name.log"; then
        failed=1
        echo "sound.sh: $name reported a failed run; its log:" >&2
        grep -v '^CRITICAL' "$work/$name.log" | tail -20 >&2 || true
    fi
}

measure wave-disk disk latency wave "$runs"
measure wave-dummy dummy latency wave "$runs"
measure midi-disk disk latency midi "$runs"
measure midi-dummy dummy latency midi "$runs"
measure mem-wave disk memory wave "$cycles"
measure mem-midi disk memory midi "$cycles"
measure mem-alternate disk memory alternate "$cycles"

# "median / min / max" of the headline row of a latency section.
latency() {
    awk -F'|' '/first non-silent buffer handed/ { gsub(/ /, "", $3); gsub(/ /, "", $4); gsub(/ /, "", $5);
                                                  print $3 " ms (min " $4 ", max " $5 ")" }' "$work/$1.md"
}
line() { grep -m1 "$2" "$work/$1.md" | sed 's/^- //'; }

commit=$(git -C "$root" rev-parse --short HEAD)
git -C "$root" diff --quiet HEAD -- src || commit="$commit, with uncommitted changes in src/"
cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
# An empty cached type means the project's own default.
build_type=$(grep -m1 '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt" | sed 's/.*=//')
build_type=${build_type:-RelWithDebInfo}

{
    cat << EOF
# Alarm sound benchmark

Written by \`bench/sound.sh\` (RUNS=$runs, CYCLES=$cycles) on $(date -u '+%Y-%m-%d %H:%M UTC'),
commit $commit, build type $build_type.
Machine: $(nproc) cores, $cpu, Linux $(uname -r); SDL2 $(pkg-config --modversion sdl2),
SDL2_mixer $(pkg-config --modversion SDL2_mixer), FluidSynth $(pkg-config --modversion fluidsynth).
The machine is shared and noisy: the figures are medians, all from this one run of the script.

## Summary

| measurement | result |
|---|---|
| WAVE, StartAlarmSound() → first non-silent buffer at the driver, disk (goal: median < 40 ms) | $(latency wave-disk) |
| the same, dummy driver | $(latency wave-dummy) |
| MIDI, the same, disk (for information) | $(latency midi-disk) |
| MIDI, the same, dummy (for information) | $(latency midi-dummy) |

Memory, $cycles open / play / close cycles of a MediaPlayer (goal: VmRSS after $cycles within 2 MB of after 10):

- WAVE only: $(line mem-wave 'VmRSS after')
- MIDI only: $(line mem-midi 'VmRSS after')
- alternating: $(line mem-alternate 'VmRSS after')
- WAVE only: $(line mem-wave 'Idle after')
- MIDI only: $(line mem-midi 'Idle after')
- alternating: $(line mem-alternate 'Idle after')

## Latency: what is measured

- Program: \`sound_bench latency wave|midi RUNS\`. A real \`TMainForm\` (offscreen, settings file present, no
  activity pressed) with \`SoundMode\` 2 and \`WavePath\` set to a 1 s 440 Hz mono 22050 Hz WAVE file, or
  \`SoundMode\` 3 with a one-track MIDI chord. Each run calls \`StartAlarmSound()\`, waits for the sound, then
  \`FormClose()\`, so every run opens the output again (checked: one \`Mix_OpenAudio\` inside each call, and
  \`SDL_WasInit(SDL_INIT_AUDIO) == 0\` after each close).
- Start: \`steady_clock::now()\` just before \`StartAlarmSound()\`. End: \`steady_clock::now()\` at the start
  of an SDL_mixer post-mix hook (\`Mix_SetPostMix\`) call whose buffer holds a sample of magnitude >= 64
  (silence is mixed as exact zeros; the threshold only keeps rounding noise out, both test sounds go far above
  it). The hook runs on SDL's audio thread once the buffer is mixed, immediately before SDL hands it to the
  driver, so this is the moment the first sound reaches the driver. The clock counts nanoseconds; the hand-off
  follows the timestamp by the microseconds SDL takes to pass the buffer on. Where the sound starts inside that
  buffer is printed too (its frame).
- The hook is registered once, before the first run, while no output is open; SDL_mixer keeps it across
  \`Mix_CloseAudio\` / \`Mix_OpenAudio\`: each section says in how many runs it fired.
- The phases are the program's own SDL calls, timed in place: the program finds its sound functions by name
  in the whole process, and the benchmark exports timing wrappers for \`SDL_InitSubSystem\`, \`Mix_OpenAudio\`,
  \`Mix_LoadMUSType_RW\`, \`Mix_PlayMusic\` and the closing calls under the same names, so \`AudioOutput\` and
  \`MediaPlayer\` run unchanged. The benchmark links SDL2_mixer itself, so the library's one-time load
  (which the program does on its first sound, about 18 ms on this machine) is not in these figures.
- Not included: whatever a real sound card adds after the driver (its buffer, the sound server). The disk and
  dummy drivers take each buffer as soon as it is mixed, then sleep for one buffer period (512 frames,
  11.6 ms) before mixing the next. On closing, SDL's audio thread sleeps two more buffer periods to let the
  sound drain, which is most of the time in \`Mix_CloseAudio\`.
- Cross-check with the disk driver: the capture file is polled (every ~0.25 ms) for the first non-silent sample.
  It lags the hook by about two buffer periods because SDL's disk driver writes through a 4 KiB stdio buffer
  (under strace its \`write\` calls are 4096 bytes, two 2048-byte buffers each), so the file shows what the
  driver received, but late.

EOF
    for name in wave-disk wave-dummy midi-disk midi-dummy; do
        cat "$work/$name.md"
    done
    cat << EOF
## Memory: what is measured

- Program: \`sound_bench memory wave|midi|alternate CYCLES\`, disk driver, a \`QCoreApplication\` and one
  \`MediaPlayer\`. Each cycle: \`FileName\`, \`Open()\`, \`Play()\`, wait (handling events) until the post-mix hook
  has seen sound, 75 ms more of playing, \`Close()\`. \`alternate\` plays the WAVE file on odd cycles and the MIDI
  file on even ones.
- VmRSS, RssAnon and RssFile come from \`/proc/self/status\`; "malloc in use" is \`mallinfo2()\`'s
  \`uordblks + hblkhd\`, the bytes handed out by malloc and not freed, so growth there is memory kept by
  someone, while RSS above it is freed memory the allocator has not returned to the system.
- The idle rows are taken before the first \`Open()\` and 200 ms after the last \`Close()\`; the last row shows
  the same process after \`malloc_trim(0)\`, which only returns free heap to the system.

EOF
    for name in mem-wave mem-midi mem-alternate; do
        cat "$work/$name.md"
    done
} > "$report.tmp"
mv "$report.tmp" "$report"
echo "sound.sh: wrote $report" >&2
exit $failed
