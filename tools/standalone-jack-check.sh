#!/usr/bin/env bash
# The built standalone program on the machine's audio system, heard end to end.
#
#   standalone-jack-check.sh <program> <setup file> jack
#       JACK's dummy backend runs beside an ALSA default device. Twice: a first start
#       with no settings file must join JACK by itself, and a start from a settings
#       file that chooses JACK must too. Each time the program loads the factory
#       setup, a real Space key starts its sequencer, jack_rec records the program's
#       JACK outputs, and the recording must carry a hit on every sixteenth the
#       setup's first pattern plays, each within 2 ms of its place at the setup's
#       tempo. Then SIGTERM must end it with status 0 (and the chosen JACK stays chosen).
#   standalone-jack-check.sh <program> <setup file> alsa-midi
#       A note sent from an ALSA sequencer client reaches a pad: the kick sounds on
#       the JACK outputs. Skipped (77) where the machine has no ALSA sequencer.
#
# Needs a display ($DISPLAY; skipped without one), xdotool, jackd2's jackd, jack_wait,
# jack_lsp and jack_rec, python3, and for alsa-midi aconnect and aplaymidi. Every
# process it starts is ended by its pid.
set -euo pipefail

program="$1"
setup_file="$2"
mode="${3:-jack}"
skip=77
rate=48000

[ -n "${DISPLAY:-}" ] || { echo "SKIP: no display (the test run provides one through Xvfb)"; exit "$skip"; }
for tool in xdotool jackd jack_wait jack_lsp jack_rec python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit "$skip"; }
done
if [ "$mode" = alsa-midi ]; then
    if [ ! -c /dev/snd/seq ]; then
        echo "SKIP: this machine has no ALSA sequencer (/dev/snd/seq), so no ALSA MIDI client can send a note"
        exit "$skip"
    fi
    for tool in aconnect aplaymidi; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit "$skip"; }
    done
fi

work="$(mktemp -d /tmp/klavorin-standalone-jack-XXXXXX)"
server="klavorin-standalone-$$"
pids=()
app=""

stop_pid()
{
    kill "$1" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

cleanup()
{
    [ -n "$app" ] && stop_pid "$app"
    for (( i=${#pids[@]}-1; i>=0; i-- )); do stop_pid "${pids[$i]}"; done
    rm -rf "$work"
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 30 "$log" >&2; }
    done
    [ -f "$settings" ] && { echo "--- settings" >&2; head -c 2000 "$settings" >&2; echo >&2; }
    exit 1
}

# A home of its own: the factory setup is the last preset, so it is what the program
# loads at start, and ALSA's default device is its null sink, so ALSA has a device to
# offer too and the choice of JACK means something.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work"
presets="$XDG_CONFIG_HOME/Klavorin V2/Presets"
settings="$XDG_CONFIG_HOME/Klavorin V2.settings"
mkdir -p "$presets"
setup_name="$(basename "$setup_file" .xml)"
setup_name="${setup_name#Setups__}"
printf '%s' "Setups/Factory/Setups/$setup_name" > "$presets/.last-preset"
printf 'pcm.!default {\n    type plug\n    slave.pcm "null"\n}\n' > "$HOME/.asoundrc"

# Synchronous, so that a client late on a busy machine delays the dummy backend's cycle
# rather than losing one: the recording's timeline stays that of the program's output.
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1
jackd -n "$server" --no-realtime --sync -d dummy -r "$rate" -p 256 > "$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -w -t 10 > /dev/null 2>&1 || fail "the JACK server did not start"

client="Klavorin V2"

start_program()
{
    "$program" > "$work/program.log" 2>&1 &
    app=$!
    # On a loaded machine the start can take a while: wait up to 60 s for the ports.
    for _ in $(seq 600); do
        kill -0 "$app" 2>/dev/null || fail "the program ended during start-up"
        jack_lsp -c 2>/dev/null | grep -A1 "^$client:out_2\$" | grep -q "system:playback_2" && break
        sleep 0.1
    done
    jack_lsp -c > "$work/ports.log" 2>&1 || true
    grep -q "^$client:out_1\$" "$work/ports.log" || fail "no JACK client \"$client\" with output ports"
    jack_lsp -c 2>/dev/null | grep -A1 "^$client:out_1\$" | grep -q "system:playback_1" \
        || fail "the outputs are not connected to the system playback ports"

    window=""
    for _ in $(seq 100); do
        window="$(xdotool search --pid "$app" --name '^Klavorin$' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window titled \"Klavorin\""
    # Let the editor settle after the setup has loaded.
    sleep 2
}

quit_program()
{
    kill -TERM "$app"
    for _ in $(seq 200); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app" 2>/dev/null && fail "the program did not quit within 20 s of SIGTERM"
    local status=0
    wait "$app" || status=$?
    app=""
    [ "$status" -eq 0 ] || fail "exit status $status"
    # JUCE saves a device setup only once one was chosen; a first start leaves none, so
    # the next start looks for a JACK server again.
    if [ "${1:-}" = chosen ]; then
        grep -Eq 'deviceType=("|&quot;)JACK("|&quot;)' "$settings" || fail "the settings do not keep JACK as the device type"
    fi
    grep -q '<VALUE name="filterState" val="[^"]\+"' "$settings" || fail "no \"filterState\" in the settings file"
}

# A click on the header's empty stretch gives the editor the keyboard focus, as a
# user's first click would; nothing there reacts to the click itself.
press_key()
{
    xdotool windowraise "$window"
    xdotool mousemove --window "$window" 300 40 click 1
    sleep 0.3
    xdotool key "$1"
}

record()
{
    jack_rec -f "$1" -d "$2" -b 16 "$client:out_1" "$client:out_2" > "$work/rec.log" 2>&1 \
        || fail "jack_rec failed"
}

check_groove()
{
    python3 - "$1" "$setup_file" <<'EOF' || fail "the recording does not carry the setup's hits at its tempo"
import struct, sys, wave
import xml.etree.ElementTree as ET

path, setup = sys.argv[1], sys.argv[2]

# What the first pattern plays: the sixteenths on which any row has a hit.
sequencer = ET.parse(setup).getroot().find("Sequencer")
bpm = float(sequencer.get("bpm"))
pattern = next(p for p in sequencer.findall("Pattern") if p.get("index") == "0")
steps = set()
for row in pattern.findall("Row"):
    hits = [i for i, c in enumerate(row.get("steps", "")) if c == "1" and i < int(row.get("length", "16"))]
    if hits and (row.get("resolution") != "2" or row.get("length") != "16"):
        sys.exit("the check reads only rows of sixteen sixteenths")
    steps.update(hits)
if not steps:
    sys.exit("the setup's first pattern plays nothing")

with wave.open(path, "rb") as w:
    channels, frames, rate = w.getnchannels(), w.getnframes(), w.getframerate()
    data = struct.unpack("<%dh" % (frames * channels), w.readframes(frames))
mono = [(data[i * channels] + data[i * channels + 1]) / 2.0 for i in range(frames)]

# Onsets: the energy of the signal's slope over 1 ms jumps well above its level over
# the 10 ms before, as every drum attack makes it do; the onset is the first sample of
# that millisecond whose slope stands out of the level before.
ms = rate // 1000
slope = [0.0] + [mono[i] - mono[i - 1] for i in range(1, frames)]
energy, total = [0.0] * frames, 0.0
for i in range(frames):
    total += slope[i] * slope[i]
    if i >= ms:
        total -= slope[i - ms] * slope[i - ms]
    energy[i] = total
loudest = max(energy)
if loudest <= 0.0:
    sys.exit("the recording is silent")
onsets, i = [], 12 * ms
while i < frames - ms:
    before = energy[i - 10 * ms:i - ms]
    level = sum(before) / len(before)
    if energy[i] > 0.02 * loudest and energy[i] > 6.0 * level:
        threshold = 4.0 * (level / ms) ** 0.5
        onsets.append(next((j for j in range(i - ms, i + 1) if abs(slope[j]) > threshold), i - ms))
        i += 30 * ms
    else:
        i += 1

period = 60.0 / bpm / 4.0 * rate
if len(onsets) < 8:
    sys.exit(f"only {len(onsets)} onsets in the recording")
first = onsets[0]
index = [round((t - first) / period) for t in onsets]
offset = sorted(t - k * period for t, k in zip(onsets, index))[len(onsets) // 2]
errors = [(t - (offset + k * period)) * 1000.0 / rate for t, k in zip(onsets, index)]
print(f"{len(onsets)} onsets at {bpm} BPM; largest distance from the sixteenth grid "
      f"{max(abs(e) for e in errors):.2f} ms")
late = [(k, e) for k, e in zip(index, errors) if abs(e) > 2.0]
if late:
    sys.exit(f"onsets off their sixteenth by more than 2 ms: {late}")

# Which step the first onset is: the alignment under which every onset falls on a
# step that plays, and every step that plays within the recording has its onset.
heard = set(index)
span = range(index[0], index[-1] + 1)
for shift in range(16):
    if all((k + shift) % 16 in steps for k in heard) \
            and all(k in heard for k in span if (k + shift) % 16 in steps):
        print(f"every one of the {len(span)} sixteenths heard matches the pattern")
        break
else:
    sys.exit(f"the onsets {index} do not follow the pattern's steps {sorted(steps)}")
EOF
}

# Checks the program is playing through JACK: runs the groove and quits.
play_and_check()
{
    press_key space
    sleep 0.5
    record "$work/$1.wav" 4
    check_groove "$work/$1.wav"
    quit_program "$1"
}

case "$mode" in
    jack)
        # A first start: no settings file, yet a JACK server runs.
        start_program
        play_and_check first-start
        echo "first start joined JACK and played the setup"

        # A settings file that chooses JACK (and no state, so the setup loads again).
        cat > "$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot; audioInputDeviceName=&quot;system&quot;/&gt;"/>
</PROPERTIES>
XML
        start_program
        play_and_check chosen
        echo "PASS: the standalone plays through JACK, found by itself and chosen in its settings"
        ;;
    alsa-midi)
        # The program's MIDI input opens on the sequencer's announce port; the note is
        # then sent straight to the port the program made for it.
        cat > "$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup" val="&lt;DEVICESETUP deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;system&quot;&gt;&lt;MIDIINPUT name=&quot;Announce&quot; identifier=&quot;0-1&quot;/&gt;&lt;/DEVICESETUP&gt;"/>
</PROPERTIES>
XML
        start_program
        port="$(aconnect -o 2>/dev/null | python3 -c '
import re, sys
client = None
for line in sys.stdin:
    m = re.match(r"client (\d+): .(Klavorin).", line)
    if m:
        client = m.group(1)
        continue
    if line.startswith("client "):
        client = None
    m = re.match(r"\s+(\d+) ", line)
    if client is not None and m:
        print(f"{client}:{m.group(1)}")
        break
')"
        [ -n "$port" ] || fail "the program opened no ALSA MIDI input port"
        # One note 36 (the first pad) at velocity 110, as a one-track MIDI file.
        python3 - "$work/note.mid" <<'EOF'
import struct, sys
track = bytes([0x00, 0x90, 36, 110, 0x60, 0x80, 36, 0, 0x00, 0xFF, 0x2F, 0x00])
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
EOF
        record "$work/midi.wav" 3 &
        recorder=$!
        sleep 1
        aplaymidi -p "$port" "$work/note.mid" > "$work/aplaymidi.log" 2>&1 || fail "aplaymidi could not send the note"
        wait "$recorder" || fail "jack_rec failed"
        python3 - "$work/midi.wav" <<'EOF' || fail "the note from ALSA did not reach a pad"
import struct, sys, wave
with wave.open(sys.argv[1], "rb") as w:
    frames = w.getnframes()
    data = struct.unpack("<%dh" % (frames * w.getnchannels()), w.readframes(frames))
peak = max(abs(x) for x in data)
print("peak after the ALSA note:", peak)
sys.exit(0 if peak > 300 else 1)
EOF
        quit_program
        echo "PASS: a note from an ALSA MIDI client played the first pad"
        ;;
    *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac
