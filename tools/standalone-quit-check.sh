#!/usr/bin/env bash
# Starts the built standalone program in a throw-away home folder, lets it run, asks
# it to quit the way a session manager does (SIGTERM) or the user does, and checks that it ended with
# status 0 and left its settings file with the plug-in state in it.
#
#   standalone-quit-check.sh <program> window      needs $DISPLAY; skipped (77) without
#   standalone-quit-check.sh <program> menu        as window, with the Options menu open
#                                                  at the quit (needs xdotool)
#   standalone-quit-check.sh <program> close       as window, quit by the window's own
#                                                  close button instead (needs xdotool)
#   standalone-quit-check.sh <program> headless    runs with no display at all, twice
#   standalone-quit-check.sh <program> damaged     headless, from a settings file whose
#                                                  saved state is damaged
set -euo pipefail

program="$1"
mode="${2:-window}"
skip=77

case "$mode" in
    window|menu|close)
        if [ -z "${DISPLAY:-}" ]; then
            echo "SKIP: no display (the test run provides one through Xvfb)"
            exit "$skip"
        fi
        if [ "$mode" != window ] && ! command -v xdotool >/dev/null; then
            echo "SKIP: xdotool is not installed"
            exit "$skip"
        fi ;;
    headless|damaged) ;;
    *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac

root="$(mktemp -d /tmp/klavorin-standalone-XXXXXX)"
pid=""
cleanup()
{
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root/.config"
# No sound card is needed: ALSA's default device becomes its null sink, so the
# audio callback really runs (JUCE itself hides ALSA's "null" device).
printf 'pcm.!default {\n    type plug\n    slave.pcm "null"\n}\n' > "$root/.asoundrc"

settings="$root/.config/Klavorin V2.settings"
export HOME="$root" XDG_CONFIG_HOME="$root/.config" TMPDIR="$root"
headless=false
if [ "$mode" = headless ] || [ "$mode" = damaged ]; then
    headless=true
    unset DISPLAY
    # With no DISPLAY JUCE tries ":0"; another program's server there would give it one.
    if [ -e /tmp/.X11-unix/X0 ]; then
        export DISPLAY=":65533"
    fi
fi
if [ "$mode" = damaged ]; then
    # A negative byte count in front of the Base64 text, and a device setup that is no XML.
    cat >"$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="filterState" val="-5.zz"/>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP"/>
</PROPERTIES>
XML
fi

fail()
{
    echo "FAIL: $*"
    echo "--- program output"
    cat "$root/output.txt" || true
    if [ -f "$settings" ]; then
        echo "--- settings"
        cat "$settings"
    fi
    exit 1
}

# One run: start, let it work, ask it to quit, check how it ended and what it saved.
run_and_quit()
{
    "$program" >"$root/output.txt" 2>&1 &
    pid=$!

    # Running for a few seconds proves the start: devices, processor, window.
    window=""
    for _ in $(seq 1 30); do
        sleep 0.1
        kill -0 "$pid" 2>/dev/null || fail "the program ended during start-up"
        if ! "$headless" && [ -z "$window" ] && command -v xdotool >/dev/null; then
            window="$(xdotool search --pid "$pid" --name '^Klavorin$' 2>/dev/null | head -n 1 || true)"
        fi
    done
    if [ "$mode" = menu ]; then
        [ -n "$window" ] || fail "no window titled \"Klavorin\""
        # The "Options" button sits at the left of the title bar. Other programs may
        # share the display, so the window comes to the front before the click.
        xdotool windowraise "$window"
        xdotool mousemove --window "$window" 30 12 click 1
        menu=""
        for _ in $(seq 1 30); do
            sleep 0.1
            menu="$(xdotool search --pid "$pid" --name '^menu$' 2>/dev/null | head -n 1 || true)"
            [ -n "$menu" ] && break
        done
        [ -n "$menu" ] || fail "the Options menu did not open"
        kill -0 "$pid" 2>/dev/null || fail "the program ended when the menu opened"
    fi

    if [ "$mode" = close ]; then
        [ -n "$window" ] || fail "no window titled \"Klavorin\""
        # No window manager runs here: the close button is the one JUCE draws at the
        # right of the title bar.
        eval "$(xdotool getwindowgeometry --shell "$window")"
        xdotool windowraise "$window"
        xdotool mousemove --window "$window" $((WIDTH - 14)) 12 click 1
        how="the close button"
    else
        kill -TERM "$pid"
        how="SIGTERM"
    fi
    for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then fail "the program did not quit within 20 s of $how"; fi

    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "exit status $status"

    [ -f "$settings" ] || fail "no settings file at $settings"
    grep -q '<VALUE name="filterState" val="[^"]\+"' "$settings" || fail "no \"filterState\" in the settings file"
    if grep -q 'val="-5.zz"' "$settings"; then fail "the damaged state was saved again"; fi
    if "$headless"; then
        if grep -q 'name="windowX"' "$settings"; then fail "a window was opened without a display"; fi
    else
        grep -q 'name="windowX"' "$settings" || fail "the window did not record its position"
    fi
}

run_and_quit
if [ "$mode" = headless ]; then
    # The next start restores the saved state and devices, and quits as cleanly.
    run_and_quit
fi

echo "PASS ($mode): quit by $how with status 0, \"filterState\" saved in $(basename "$settings")"
