#!/usr/bin/env bash
# The standalone application starts on the display in DISPLAY (Xvfb in CI) with
# ALSA's null device as its sound card, runs for a few seconds, and quits cleanly
# when asked to (SIGINT, which the framework turns into the application's quit).
#
#   tools/standalone-starts.sh <path to the "Klavorin V2" program> [seconds]
set -euo pipefail

program="$(realpath "${1:?usage: $0 <path to the standalone program> [seconds]}")"
seconds="${2:-4}"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY (run under Xvfb)" >&2; exit 1; }

work="$(mktemp -d /tmp/klavorin-standalone-XXXXXX)"
pid=""
cleanup()
{
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Its own home: settings, library and logs stay out of the user's folders, and ALSA's
# default device is the null device, so no sound card is needed.
export HOME="$work" XDG_CONFIG_HOME="$work/.config" TMPDIR="$work"
mkdir -p "$XDG_CONFIG_HOME"
cat > "$HOME/.asoundrc" <<'EOF'
pcm.!default { type null }
ctl.!default { type hw card 0 }
EOF

"$program" > "$work/out.log" 2>&1 &
pid=$!

sleep "$seconds"
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid" && status=0 || status=$?
    echo "FAIL: the application ended by itself within $seconds s (status $status)" >&2
    tail -n 30 "$work/out.log" >&2
    exit 1
fi

kill -INT "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the application did not quit within 10 s of being asked to" >&2
    tail -n 30 "$work/out.log" >&2
    exit 1
fi

wait "$pid" && status=0 || status=$?
pid=""
if [ "$status" -ne 0 ]; then
    echo "FAIL: the application quit with status $status" >&2
    tail -n 30 "$work/out.log" >&2
    exit 1
fi
echo "the standalone application ran for $seconds s and quit cleanly"
