#!/usr/bin/env bash
# Plays the built standalone program from the keyboard: real key presses through the X
# server (xdotool), after a real click on a pad, a step, a knob or the header, in the full
# or the compact view. The program runs the factory setup "Electro Groove" with its CPU
# block log on, and the log shows what reached the processor:
#   q            pad 0 plays its sound;
#   Alt+2        pattern 2 is chosen: once playing, the sound of row 5 plays, which has
#                steps in pattern 2 only;
#   Space        the sequencer runs (the log's tempo column moves off 0);
#   M then w     row 2 is muted: its sound never plays while the sequencer runs;
#   S then r     row 5 is soloed: rows 1 to 3 never play while the sequencer runs.
#
#   standalone-keys-check.sh <program> <editor_places tool> full|compact
# Needs $DISPLAY and xdotool; skipped (77) without them.
set -euo pipefail

program="$1"
places_tool="$2"
view="${3:-full}"
skip=77

if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no display (the test run provides one through Xvfb)"
    exit "$skip"
fi
if ! command -v xdotool >/dev/null; then
    echo "SKIP: xdotool is not installed"
    exit "$skip"
fi

source "$(dirname "$0")/paced-audio.sh"

root="$(mktemp -d /tmp/klavorin-keys-XXXXXX)"
pid=""
cleanup()
{
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    stop_paced_audio
    rm -rf "$root"
}
trap cleanup EXIT

export HOME="$root" XDG_CONFIG_HOME="$root/.config" TMPDIR="$root" KVRB_CPU_LOG=1
blocklog="$root/kvr_blocklog.txt"

fail()
{
    echo "FAIL ($view, after a click on the $spot): $*"
    echo "--- program output"
    tail -n 20 "$root/output.txt" 2>/dev/null || true
    exit 1
}

# Columns of a block log line (see processor/BlockLog.cpp): the per-sound rendered
# samples start at field 23, the quarter notes per sample are field 51.
lines_now() { [ -f "$blocklog" ] && wc -l <"$blocklog" || echo 0; }
rendered_after() # <line> <sound>: samples that sound rendered in the log after that line
{
    awk -F, -v from="$1" -v col=$((23 + $2)) 'NR > from { sum += $col } END { print sum + 0 }' "$blocklog"
}
playing_after() # <line>: lines after it in which the sequencer's clock moved
{
    awk -F, -v from="$1" 'NR > from && $51 + 0 > 0 { n++ } END { print n + 0 }' "$blocklog"
}
wait_for_lines() # <line>: waits until the log has grown past it by a few lines
{
    for _ in $(seq 1 100); do
        [ "$(lines_now)" -gt $(($1 + 2)) ] && return 0
        sleep 0.1
    done
    fail "the block log stopped growing (is the audio callback running?)"
}

# Places of the click targets, in the window: the editor sits below the 26-pixel title
# bar inside a 1-pixel border.
place() # <editor width> <editor height> <view> <name>
{
    "$places_tool" "$1" "$2" "$3" | awk -v name="$4" '$1 == name { print $2 + 1, $3 + 27 }'
}

click() # <x> <y>
{
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.4
}

key() { xdotool key --window "$window" --delay 60 "$@"; sleep 0.1; }

run() # <spot> <arming: m or s>
{
    spot="$1"
    local arming="$2"
    rm -rf "$root/.config" "$blocklog"
    mkdir -p "$root/.config/Klavorin V2/Presets"
    printf 'Setups/Factory/Setups/Electro Groove' >"$root/.config/Klavorin V2/Presets/.last-preset"
    start_paced_audio "$root"

    "$program" >"$root/output.txt" 2>&1 &
    pid=$!
    window=""
    for _ in $(seq 1 100); do
        sleep 0.1
        kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
        window="$(xdotool search --pid "$pid" --name '^Klavorin$' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
    done
    [ -n "$window" ] || fail "no window titled \"Klavorin\""
    xdotool windowraise "$window"
    wait_for_lines 0
    sleep 1

    eval "$(xdotool getwindowgeometry --shell "$window")"
    local w=$((WIDTH - 2)) h=$((HEIGHT - 28)) places_view=full
    if [ "$view" = compact ]; then
        # The Compact button is a header click too.
        click $(place "$w" "$h" full compact)
        places_view=compact
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ $((HEIGHT - 28)) -lt $((h * 4 / 5)) ] || fail "the Compact button did not shorten the window"
        w=$((WIDTH - 2)) h=$((HEIGHT - 28))
        if [ "$spot" = step ]; then
            click $(place "$w" "$h" compact scroll-down)
            sleep 0.5
            places_view=compact-sequencer
        fi
    fi
    local at
    at="$(place "$w" "$h" "$places_view" "$spot")"
    [ -n "$at" ] || fail "no place for the $spot"
    click $at

    local before
    before="$(lines_now)"
    key q
    wait_for_lines "$before"
    # A loaded machine may take a while to hand the key to the pads: wait up to 5 s.
    for _ in $(seq 1 50); do
        [ "$(rendered_after "$before" 0)" -gt 0 ] && break
        sleep 0.1
    done
    [ "$(rendered_after "$before" 0)" -gt 0 ] || fail "q did not play pad 0"

    if [ "$arming" = m ]; then key m w; else key s r; fi
    key alt+2
    sleep 0.3
    before="$(lines_now)"
    key space
    # Row 5 plays on step 12 of the bar: 1.5 s into it at 112 beats a minute.
    sleep 3
    wait_for_lines "$before"
    # A loaded machine may hand the key over late: give it up to 5 s more to start and reach row 5.
    for _ in $(seq 1 50); do
        [ "$(playing_after "$before")" -gt 0 ] && [ "$(rendered_after "$before" 5)" -gt 0 ] && break
        sleep 0.1
    done
    [ "$(playing_after "$before")" -gt 0 ] || fail "Space did not start the sequencer"
    [ "$(rendered_after "$before" 5)" -gt 0 ] || fail "Alt+2 did not choose pattern 2 (row 5 never played)"
    if [ "$arming" = m ]; then
        [ "$(rendered_after "$before" 2)" -eq 0 ] || fail "M then w did not mute row 2"
    else
        for row in 1 2 3; do
            [ "$(rendered_after "$before" "$row")" -eq 0 ] || fail "S then r did not solo row 5 (row $row played)"
        done
    fi

    kill -TERM "$pid"
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not quit within 20 s"
    local status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "exit status $status"
    stop_paced_audio
    echo "ok ($view): keys after a click on the $spot"
}

run pad m
run step s
run knob m
run header s
echo "PASS ($view): pad keys, Space, Alt+2, M and S after clicks on a pad, a step, a knob and the header"
