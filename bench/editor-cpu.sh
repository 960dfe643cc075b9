#!/usr/bin/env bash
# What the open editor costs: starts the standalone program under Xvfb with the factory
# setup "Electro Groove", and prints the process's CPU, in percent of one core, over
# 30 seconds in each of three states:
#   idle    nothing plays;
#   lock    LOCK on and a step selected, nothing plays;
#   play    LOCK off, the sequencer plays.
# Run by hand, never by ctest. Several programs (a build from before a change and one
# from after it) run side by side, each on a display of its own, so that they see the
# same machine at the same time:
#
#   bench/editor-cpu.sh <program> [<program> ...]
#
# Environment: KLAVORIN_PLACES the editor_places tool (default build/tools/editor_places),
# STATE_SECONDS the length of each state (default 30). Besides the whole process the
# figures name the message thread ("Klavorin V2"), JUCE's timer thread ("JUCE Timer"), which
# wakes the message thread for every timer and every window frame, and the audio thread
# ("JUCE ALSA"), whose cost is the sound itself, not the editor's. The medians are of
# 5-second slices.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/tools/paced-audio.sh"
places_tool="${KLAVORIN_PLACES:-$here/build/tools/editor_places}"
seconds="${STATE_SECONDS:-30}"
slice=5
[ "$#" -ge 1 ] || { echo "usage: $0 <program> [<program> ...]" >&2; exit 2; }
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "needs Xvfb and xdotool" >&2; exit 2; }
[ -x "$places_tool" ] || { echo "no editor_places tool at $places_tool (build the tools)" >&2; exit 2; }

root="$(mktemp -d /tmp/klavorin-editor-cpu-XXXXXX)"
programs=("$@")
pids=() xvfbs=() readers=() displays=() windows=()

cleanup()
{
    for p in "${pids[@]}" "${readers[@]}" "${xvfbs[@]}"; do
        kill "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

# CPU time in nanoseconds of a process's threads, or of its threads with one name, from
# the scheduler's own account: the clock ticks of /proc/<pid>/stat count in steps of 10 ms,
# a third of the whole idle cost in a 30-second state.
cpu_ns_of() # <pid> [thread name]
{
    local total=0 t run rest
    for t in /proc/"$1"/task/*; do
        if [ -n "${2:-}" ]; then
            [ "$(cat "$t/comm" 2>/dev/null)" = "$2" ] || continue
        fi
        read -r run rest <"$t/schedstat" 2>/dev/null || continue
        total=$((total + run))
    done
    echo "$total"
}

# The clock ticks the kernel charged to the process, as top and ps show them. On this kind
# of machine they miss most of a thread's short wake-ups (the editor's idle cost is made of
# them) and show about half of the scheduler's account: printed beside it, for comparison
# with figures taken from them.
ticks_of() # <pid>
{
    local fields
    read -r -a fields <"/proc/$1/stat"
    echo $((fields[13] + fields[14]))
}
ticks_per_second="$(getconf CLK_TCK)"

# Starts program i on a display of its own and waits for its window.
start() # <index>
{
    local i="$1" home="$root/home$1"
    mkdir -p "$home/.config/Klavorin V2/Presets"
    printf 'Setups/Factory/Setups/Electro Groove' >"$home/.config/Klavorin V2/Presets/.last-preset"
    start_paced_audio "$home"
    readers[$i]="$paced_audio_reader"

    Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp >"$home/display" 2>/dev/null &
    xvfbs[$i]=$!
    for _ in $(seq 1 50); do [ -s "$home/display" ] && break; sleep 0.1; done
    displays[$i]=":$(cat "$home/display")"

    HOME="$home" XDG_CONFIG_HOME="$home/.config" TMPDIR="$home" DISPLAY="${displays[$i]}" \
        KLAVORIN_UPDATE_CHECK=off "${programs[$i]}" >"$home/output.txt" 2>&1 &
    pids[$i]=$!
    local window=""
    for _ in $(seq 1 100); do
        sleep 0.1
        window="$(DISPLAY="${displays[$i]}" xdotool search --pid "${pids[$i]}" --name '^Klavorin$' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
    done
    [ -n "$window" ] || { echo "program $i opened no window" >&2; exit 1; }
    windows[$i]="$window"
}

# A click on a place of program i's editor, which sits below the 26-pixel title bar
# inside a 1-pixel border.
click() # <index> <place>
{
    local i="$1"
    eval "$(DISPLAY="${displays[$i]}" xdotool getwindowgeometry --shell "${windows[$i]}")"
    local at
    at="$("$places_tool" $((WIDTH - 2)) $((HEIGHT - 28)) full | awk -v name="$2" '$1 == name { print $2 + 1, $3 + 27 }')"
    DISPLAY="${displays[$i]}" xdotool mousemove --window "${windows[$i]}" $at click 1
    # The pointer leaves the editor, so that no hover keeps anything lit.
    DISPLAY="${displays[$i]}" xdotool mousemove 1599 1199
}

press() # <index> <key>
{
    DISPLAY="${displays[$1]}" xdotool key --window "${windows[$1]}" "$2"
}

# Programs of several builds share their file name: each is named by its build folder.
label_of() # <program>
{
    local full build
    full="$(realpath -m "$1")"
    build="${full%/KlavorinV2_artefacts/*}"
    [ "$build" != "$full" ] || build="$(dirname "$full")"
    echo "$(basename "$(dirname "$build")")/$(basename "$build")"
}

percent() { awk -v t="$1" -v s="$2" 'BEGIN { printf "%.2f\n", t * 100 / (1e9 * s) }'; } # <nanoseconds> <seconds>
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Samples every program for the state's length in slices and prints one line each.
measure() # <state>
{
    local state="$1" n=${#programs[@]} i k slices=$((seconds / slice))
    declare -A first last
    for i in $(seq 0 $((n - 1))); do
        first[$i,all]="$(cpu_ns_of "${pids[$i]}")"
        first[$i,ticks]="$(ticks_of "${pids[$i]}")"
        first[$i,msg]="$(cpu_ns_of "${pids[$i]}" "Klavorin V2")"
        first[$i,timer]="$(cpu_ns_of "${pids[$i]}" "JUCE Timer")"
        first[$i,audio]="$(cpu_ns_of "${pids[$i]}" "JUCE ALSA")"
        : >"$root/slices$i"
    done
    for k in $(seq 1 "$slices"); do
        for i in $(seq 0 $((n - 1))); do last[$i]="$(cpu_ns_of "${pids[$i]}")"; done
        sleep "$slice"
        for i in $(seq 0 $((n - 1))); do
            percent "$(($(cpu_ns_of "${pids[$i]}") - ${last[$i]}))" "$slice" >>"$root/slices$i"
        done
    done
    local span=$((slices * slice))
    for i in $(seq 0 $((n - 1))); do
        local all ticks msg timer audio
        all="$(percent "$(($(cpu_ns_of "${pids[$i]}") - ${first[$i,all]}))" "$span")"
        ticks="$(percent "$((($(ticks_of "${pids[$i]}") - ${first[$i,ticks]}) * 1000000000 / ticks_per_second))" "$span")"
        msg="$(percent "$(($(cpu_ns_of "${pids[$i]}" "Klavorin V2") - ${first[$i,msg]}))" "$span")"
        timer="$(percent "$(($(cpu_ns_of "${pids[$i]}" "JUCE Timer") - ${first[$i,timer]}))" "$span")"
        audio="$(percent "$(($(cpu_ns_of "${pids[$i]}" "JUCE ALSA") - ${first[$i,audio]}))" "$span")"
        printf '%-5s %-22s process %5s %%  median %5s %%  (ticks %4s %%)  message thread %5s %%  timer thread %5s %%  audio thread %5s %%\n' \
            "$state" "$(label_of "${programs[$i]}")" \
            "$all" "$(median <"$root/slices$i")" "$ticks" "$msg" "$timer" "$audio"
    done
}

for i in "${!programs[@]}"; do start "$i"; done
sleep 5
echo "CPU in percent of one core over ${seconds} s per state"

measure idle

for i in "${!programs[@]}"; do click "$i" lock; click "$i" first-step; done
sleep 2
measure lock

for i in "${!programs[@]}"; do click "$i" lock; press "$i" space; done
sleep 2
measure play
