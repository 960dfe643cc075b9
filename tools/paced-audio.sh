# Sourced by the scripts that run the standalone program without a sound card.
#
# ALSA's default device becomes its null sink. The null sink takes data as fast as it
# comes, so the audio callback would spin at full speed; a copy of the output into a pipe
# that is read at about the real rate paces it instead.
#
#   start_paced_audio <home>    writes <home>/.asoundrc and starts the pipe's reader
#   stop_paced_audio            ends the reader
paced_audio_reader=""

start_paced_audio()
{
    local home="$1"
    rm -f "$home/audio.pipe"
    mkfifo "$home/audio.pipe"
    cat >"$home/.asoundrc" <<EOF
pcm.!default {
    type plug
    slave.pcm "paced"
}
pcm.paced {
    type file
    slave.pcm "null"
    file "$home/audio.pipe"
    format "raw"
}
EOF
    # 48 kHz stereo 32-bit float is 384000 bytes a second.
    (while dd bs=19200 count=1 iflag=fullblock of=/dev/null status=none; do sleep 0.05; done <"$home/audio.pipe") &
    paced_audio_reader=$!
}

stop_paced_audio()
{
    if [ -n "$paced_audio_reader" ]; then
        kill "$paced_audio_reader" 2>/dev/null || true
        wait "$paced_audio_reader" 2>/dev/null || true
    fi
    paced_audio_reader=""
}
