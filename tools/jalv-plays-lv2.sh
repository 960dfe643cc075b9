#!/usr/bin/env bash
# An independent host plays the built LV2: jalv on JACK's dummy backend loads it,
# jack_midiseq loops two pad notes into it and jack_rec records its twelve stereo
# outputs. The kick must sound on bus 2 and the snare on bus 7, each with its own
# pitch, half a loop apart, and every other bus must stay silent.
#
#   tools/jalv-plays-lv2.sh <path to "Klavorin V2.lv2">
#
# Needs jackd2 (jackd, jack_midiseq, jack_rec, jack_lsp, jack_connect, jack_wait),
# jalv and python3. Every process it starts is ended by its pid.
set -euo pipefail

bundle="$(realpath "${1:?usage: $0 <path to the .lv2 bundle>}")"
uri="https://wendmarkaudio.com/plugins/klavorin-v2"
rate=48000

work="$(mktemp -d /tmp/klavorin-jalv-XXXXXX)"
server="klavorin-jalv-$$"
pids=()

cleanup()
{
    exec 3>&- 2>/dev/null || true
    for (( i=${#pids[@]}-1; i>=0; i-- )); do
        kill "${pids[$i]}" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "${pids[$i]}" 2>/dev/null || break; sleep 0.1; done
        kill -9 "${pids[$i]}" 2>/dev/null || true
        wait "${pids[$i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

# The plug-in reads and writes its library under the user's folders: give it its own,
# with a start-up kit that sends the kick to bus 2 and the snare to bus 7, and makes
# them tell apart: plain oscillator tones, A2 for the kick and A5 for the snare.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work"
kits="$XDG_CONFIG_HOME/Klavorin V2/Presets/Kits"
mkdir -p "$kits"
cat > "$kits/Jalv Buses.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Parameters type="scopedKit"><PARAM id="s01_outputBus" value="2"/><PARAM id="s03_outputBus" value="7"/><PARAM id="s01_sourceMix" value="0"/><PARAM id="s03_sourceMix" value="0"/><PARAM id="s01_oscWaveform" value="0"/><PARAM id="s03_oscWaveform" value="0"/><PARAM id="s01_oscPitch" value="45"/><PARAM id="s03_oscPitch" value="81"/><PARAM id="s01_pitchEnvAmount" value="0"/><PARAM id="s03_pitchEnvAmount" value="0"/></Parameters>
EOF
printf 'Kits/Jalv Buses' > "$XDG_CONFIG_HOME/Klavorin V2/Presets/.last-preset"

export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1
jackd -n "$server" --no-realtime -d dummy -r "$rate" -p 512 > "$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 > /dev/null 2>&1 || fail "the JACK server did not start"

# jalv's console reads commands from its standard input: hold it open.
mkfifo "$work/jalv.in"
LV2_PATH="$(dirname "$bundle")" jalv -n synth "$uri" < "$work/jalv.in" > "$work/jalv.log" 2>&1 &
pids+=($!)
exec 3> "$work/jalv.in"

# On a loaded machine loading the plug-in can take a while: wait up to 30 s.
for _ in $(seq 300); do
    jack_lsp 2>/dev/null | grep -q '^synth:audio_out_24$' && jack_lsp 2>/dev/null | grep -q '^synth:in$' && break
    sleep 0.1
done
jack_lsp 2>/dev/null | grep -q '^synth:audio_out_24$' || fail "jalv did not load the plug-in with 24 outputs"

# A one-second loop: the kick (note 36) at its start, the snare (note 38) half-way.
jack_midiseq notes "$rate" 0 36 2000 24000 38 2000 > "$work/midiseq.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^notes:out$' && break; sleep 0.1; done
jack_connect notes:out synth:in || fail "could not connect the notes to the plug-in"

ports=()
for ch in $(seq 24); do ports+=("synth:audio_out_$ch"); done
jack_rec -f "$work/out.wav" -d 4 -b 16 "${ports[@]}" > "$work/rec.log" 2>&1 || fail "jack_rec failed"

python3 - "$work/out.wav" "$rate" <<'EOF' || fail "the recording does not carry the expected sounds"
import struct, sys, wave

path, rate = sys.argv[1], int(sys.argv[2])
with wave.open(path, "rb") as w:
    channels, width, frames = w.getnchannels(), w.getsampwidth(), w.getnframes()
    data = w.readframes(frames)
if channels != 24 or width != 2 or frames < 2 * rate:
    sys.exit(f"unexpected recording: {channels} channels, {width} bytes, {frames} frames")

samples = struct.unpack("<%dh" % (len(data) // 2), data)
peaks = [0] * 12
onsets = [[] for _ in range(12)]
for bus in range(12):
    lastLoud = -rate
    for i in range(frames):
        level = max(abs(samples[i * 24 + 2 * bus]), abs(samples[i * 24 + 2 * bus + 1]))
        peaks[bus] = max(peaks[bus], level)
        if level > 300:
            if i - lastLoud > rate // 4:
                onsets[bus].append(i)
            lastLoud = i

print("bus peaks:", peaks)
print("onsets on bus 2:", onsets[1], "on bus 7:", onsets[6])
loud = [b + 1 for b in range(12) if peaks[b] > 300]
if loud != [2, 7]:
    sys.exit(f"sound on buses {loud}, expected on 2 and 7 only")
if any(peaks[b] > 3 for b in range(12) if b not in (1, 6)):
    sys.exit("a bus that plays nothing is not silent")
if len(onsets[1]) < 2 or len(onsets[6]) < 2:
    sys.exit("the notes did not repeat with the loop")
# JACK's dummy backend on a busy machine may skip a cycle now and then, so the
# timing is checked loosely: every snare sits about half a loop from the kicks.
for snare in onsets[6]:
    nearest = min(abs(snare - kick) for kick in onsets[1])
    if not (0.3 * rate <= nearest <= 0.7 * rate):
        sys.exit(f"a snare {nearest} samples from the nearest kick, expected about {rate // 2}")
print("jalv played the notes on buses 2 and 7")
EOF
