#!/usr/bin/env bash
# Builds the firing benchmark, runs it on a private Xvfb display and writes
# bench/firing-report.md.
#
#   bench/firing.sh                    15 fresh processes per series
#   RUNS=30 bench/firing.sh
#   BUILD_DIR=/tmp/b bench/firing.sh   another build directory (default: build)
#
# Four series: the WAVE alarm on a desktop with a window manager (icewm, as
# the end-to-end tests use), the same on the bare X server, the beep alarm
# with the window manager, and the first again without SDL's attempt to start
# a D-Bus session bus.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${RUNS:-15}
report=$root/bench/firing-report.md

# The part that runs inside xvfb-run: every series, each into $work/NAME.md.
if [ "${FIRING_INSIDE:-}" = 1 ]; then
    work=$FIRING_WORK
    bench=$work/firing_bench
    failed=0
    series() {
        local name=$1
        shift
        echo "firing.sh: $name" >&2
        if ! "$bench" series "$@" > "$work/$name.md" 2>> "$work/$name.log"; then
            failed=1
            echo "firing.sh: $name had a failed run; see the end of its log:" >&2
            grep -v '^CRITICAL' "$work/$name.log" | tail -20 >&2 || true
        fi
    }

    series wave-bare wave "$runs" "WAVE alarm (SoundMode 2), bare Xvfb, no window manager"

    # icewm draws its titles with DejaVu by default, which has no Japanese
    # glyphs; its taskbar is what a minimised Tapbell goes to.
    mkdir -p "$work/icewm"
    cat > "$work/icewm/preferences" << 'EOF'
TitleFontNameXft="IPAPGothic:size=10"
NormalTaskBarFontNameXft="IPAPGothic:size=10"
ActiveTaskBarFontNameXft="IPAPGothic:size=10:bold"
MinimizedWindowFontNameXft="IPAPGothic:size=10"
TaskBarShowClock=0
TaskBarShowAPMStatus=0
TaskBarShowCPUStatus=0
TaskBarShowMEMStatus=0
TaskBarShowNetStatus=0
TaskBarShowMailboxStatus=0
EOF
    ICEWM_PRIVCFG=$work/icewm icewm > "$work/icewm.log" 2>&1 &
    wm=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    if ! xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; then
        echo "firing.sh: icewm did not start; its log:" >&2
        cat "$work/icewm.log" >&2
        kill "$wm" 2> /dev/null || true
        exit 1
    fi
    sleep 0.5  # its taskbar settles

    series wave-icewm wave "$runs" "WAVE alarm (SoundMode 2), Xvfb with icewm"
    series beeps-icewm beeps "$runs" "Beep alarm (SoundMode 1), Xvfb with icewm"
    # This environment has no D-Bus session bus, so SDL's audio start forks to
    # autolaunch one (dbus-launch, not installed); a desktop session has the
    # bus. "disabled:" makes that attempt fail at once.
    DBUS_SESSION_BUS_ADDRESS=disabled: series wave-icewm-nobus wave "$runs" \
        "WAVE alarm (SoundMode 2), Xvfb with icewm, DBUS_SESSION_BUS_ADDRESS=disabled:"

    kill "$wm" 2> /dev/null || true
    wait "$wm" 2> /dev/null || true
    exit $failed
fi

if [ -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DTAPBELL_BENCHMARKS=ON > /dev/null
else
    cmake -S "$root" -B "$build" -G Ninja -DTAPBELL_BENCHMARKS=ON > /dev/null
fi
cmake --build "$build" --target firing_bench > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy, so that a build started meanwhile in the same tree cannot replace
# the program between two runs.
cp "$build/bench/firing_bench" "$work/firing_bench"
failed=0
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
FIRING_INSIDE=1 FIRING_WORK=$work QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=disk \
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" || failed=1
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
for name in wave-icewm wave-bare beeps-icewm wave-icewm-nobus; do
    if [ ! -s "$work/$name.md" ]; then
        echo "firing.sh: the series $name did not run; $report is left as it was" >&2
        exit 1
    fi
done

# "median ms (min, max)" of a headline row of a series.
headline() {
    awk -F'|' -v row="$2" 'index($2, row) { gsub(/ /, "", $3); gsub(/ /, "", $4); gsub(/ /, "", $5);
                                             print $3 " ms (min " $4 ", max " $5 ")"; exit }' "$work/$1.md"
}
goal() { grep -m1 "Goal $2" "$work/$1.md" | sed 's/^- Goal [^:]*: //; s/\.$//'; }

commit=$(git -C "$root" rev-parse --short HEAD)
git -C "$root" diff --quiet HEAD -- src || commit="$commit, with uncommitted changes in src/"
cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
build_type=$(grep -m1 '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt" | sed 's/.*=//')
build_type=${build_type:-RelWithDebInfo}

{
    cat << EOF
# Alarm firing benchmark

Written by \`bash bench/firing.sh\` (RUNS=$runs fresh processes per series) on $(date -u '+%Y-%m-%d %H:%M UTC'),
commit $commit, build type $build_type.
Machine: $(nproc) cores, $cpu, Linux $(uname -r); Qt $(pkg-config --modversion Qt6Core), SDL2 $(pkg-config --modversion sdl2),
SDL2_mixer $(pkg-config --modversion SDL2_mixer); Xvfb 1024x768x24 (\`xvfb-run -a\`), \`QT_QPA_PLATFORM=xcb\`,
\`SDL_AUDIODRIVER=disk\`. The machine is shared and noisy: the figures are medians, with min and max, all from
this one run of the script. Load average (1, 5, 15 min) before the runs: $load_before; after: $load_after
(2 cores: above 2, other work was competing for the CPU).

## Summary

Goals: from the minute boundary of the system clock, (a) the alarm panel on screen and (b) the first non-silent
sample at the audio driver, each with a median below 100 ms.

| series | (a) panel on screen | (b) sound at the driver | goals |
|---|---|---|---|
| **WAVE alarm, Xvfb + icewm** (a desktop: the minimised window is really unmapped) | $(headline wave-icewm '(a)') | $(headline wave-icewm '(b)') | (a) $(goal wave-icewm '(a)'); (b) $(goal wave-icewm '(b)') |
| WAVE alarm, bare Xvfb (no window manager: the window is never really minimised) | $(headline wave-bare '(a)') | $(headline wave-bare '(b)') | (a) $(goal wave-bare '(a)'); (b) $(goal wave-bare '(b)') |
| beep alarm, Xvfb + icewm | $(headline beeps-icewm '(a)') | $(headline beeps-icewm '(b)') | (a) $(goal beeps-icewm '(a)'); (b) $(goal beeps-icewm '(b)') |
| WAVE alarm, Xvfb + icewm, no D-Bus autolaunch (\`DBUS_SESSION_BUS_ADDRESS=disabled:\`) | $(headline wave-icewm-nobus '(a)') | $(headline wave-icewm-nobus '(b)') | (a) $(goal wave-icewm-nobus '(a)'); (b) $(goal wave-icewm-nobus '(b)') |

## What is measured

- Program: \`firing_bench once wave|beeps\`, run as a fresh process for every sample by
  \`firing_bench series\`, so every alarm is the first sound of its process, as the first alarm of a real
  run is (the program loads SDL2_mixer when Start arms the alarm, before the minute). Each process builds the real \`Application\`,
  \`TMainForm\`, \`SecondTicker\` and \`SystemBeeper\` on a program directory whose settings file chooses the sound
  (\`ALARM=2\` with \`WPATH\` a 1 s 440 Hz mono WAVE file, or \`ALARM=1\`) and leaves the rest at its defaults
  (taskbar-only minimising, no interval warnings). \`Application::run()\` shows the window; once it is exposed,
  the hour, minute and activity picker buttons and the start button are clicked, which minimises the program
  to its taskbar entry and arms the alarm.
- The form's clock is the system's local time plus a whole number of seconds, chosen so that it turns to the
  alarm minute on the whole second B of the system clock that lies 1.3 to 2.3 s after the set-up began (about
  1 to 2 s after the start button). The seconds are whole, so the ticker, which follows the system clock, is
  aligned to that minute exactly as to a real one. **B is the zero of every figure.** All moments are read
  from the system clock (\`CLOCK_REALTIME\`).
- (a): the end of the window repaint in which the alarm panel (\`AlarmPanel\`, which covers the window) was
  first painted: Qt paints the widgets into its backing store and sends it to the X server at the end of the
  event that asked for the repaint; one X round trip (\`xcb_get_input_focus\`) then makes sure the server has
  drawn it. The round trip is taken inside the program's event handling, so it adds its ~0.2 ms to what follows.
- (b): SDL_mixer's post-mix hook, which runs on the audio thread at the end of each mixed buffer just before
  SDL hands it to the driver, sees the first buffer holding a sample of magnitude >= 64 (silence is exact
  zeros). The hook is set in the benchmark's wrapper of \`Mix_OpenAudio\`, right after the output opens and
  before anything plays. Each run also checks that the disk driver's capture file holds the sound.
- The breakdown comes from the program's own calls, timed in place: the benchmark exports wrappers of
  \`dlopen\`, \`SDL_SetHint\`, \`SDL_InitSubSystem\`, \`Mix_OpenAudio\`, \`Mix_LoadMUSType_RW\`, \`Mix_PlayMusic\`,
  \`Mix_LoadWAV_RW\` and \`Mix_PlayChannelTimed\` (the program looks its sound functions up in the whole process),
  a slot on the ticker connected before the form's, an event filter on the alarm panel (its Show and first
  Paint) and on the window (its Expose), and a \`Beeper\` that notes the first beep before passing it on to the
  real one.
- Not included: what a real sound card and sound server add after the driver, and what a compositor adds
  after the X server. The disk driver takes each 512-frame buffer (11.6 ms) as soon as it is mixed.

## Reading the numbers

- **The window thread shows the panel; a sound thread starts the sound.** \`AlarmRun\`'s firing has the
  window show the panel and restore itself (\`fireAlarm()\`), handles the pending events once
  (\`processEvents()\`) and then calls \`StartAlarmSound()\`, which hands the file to the sound thread and returns: SDL's audio is started and the
  output opened there, so neither waits for the other. With a window manager the minimised window is
  unmapped; restoring it asks the window manager to map it, and the Expose that lets Qt paint comes back only
  after that round trip.
- **SDL2_mixer is loaded when Start arms the alarm**, with its decoders, FluidSynth, PulseAudio, JACK and X
  libraries (about forty shared objects): the "dlopen(SDL2_mixer)" row, which is not part of (b). Loaded at
  the first sound instead, it held the sound back by 20 to 60 ms, and the panel's repaint with it.
- **\`SDL_InitSubSystem(AUDIO)\` includes a D-Bus autolaunch here.** SDL looks for the session bus; this
  environment has no \`DBUS_SESSION_BUS_ADDRESS\`, so libdbus forks and tries to exec \`dbus-launch\` along
  \`PATH\` (seen with \`strace -f\`: a \`clone\` and a run of failed \`execve\` calls inside the call). A desktop
  session has the bus address set, and SDL connects to it instead. The series with
  \`DBUS_SESSION_BUS_ADDRESS=disabled:\` shows the call without that attempt.
- **The beeps start one beep-timer interval after the alarm.** With SoundMode 1, \`StartAlarmSound()\` only
  starts \`BeepTimer\` (1000 ms), as the beep sequence's rhythm asks; the first beep, and with it the opening
  of the output, comes at its first timeout: see the row "the firing returned ... → first beep()".
- **The ticker** fires 3 ms after the whole second by design (\`MillisecondsPastTheSecond\`), plus the
  timer's own lateness: the first breakdown row.

EOF
    for name in wave-icewm wave-bare beeps-icewm wave-icewm-nobus; do
        cat "$work/$name.md"
    done
} > "$report.tmp"
mv "$report.tmp" "$report"
echo "firing.sh: wrote $report" >&2
exit $failed
