#!/usr/bin/env bash
# Makes the eight short tones of the mental-state actions (":/sounds/<key>.mp3", one per key of
# MentalStateSettings::MentalStateSound): sine notes from GStreamer's audiotestsrc, joined and
# encoded to MP3 by lamemp3enc. Needs gst-launch-1.0 (gstreamer1.0-tools) and the lame plugin
# (gstreamer1.0-plugins-good). Run it from anywhere; it rewrites the files beside itself.
set -euo pipefail
cd "$(dirname "$0")"

# One file from notes "frequency:milliseconds" (frequency 0 is a rest).
make_sound() {
  local name=$1
  shift
  local pipeline="concat name=joined ! audioconvert ! audioresample ! lamemp3enc target=bitrate bitrate=96 ! filesink location=$name.mp3"
  for note in "$@"; do
    local frequency=${note%%:*} milliseconds=${note##*:}
    local wave=sine
    [ "$frequency" = 0 ] && wave=silence
    # 441 samples at 44.1 kHz make 10 ms buffers.
    pipeline+=" audiotestsrc wave=$wave freq=$frequency volume=0.4 samplesperbuffer=441 num-buffers=$((milliseconds / 10))"
    pipeline+=" ! audio/x-raw,rate=44100,channels=1 ! joined."
  done
  # shellcheck disable=SC2086
  gst-launch-1.0 -q $pipeline
}

make_sound Notify1 660:200
make_sound Notify2 880:200
make_sound Notify3 660:120 0:40 660:120
make_sound Notify4 880:120 0:40 660:160
make_sound Notify5 523:100 659:100 784:150
make_sound Success 523:120 659:120 784:120 1047:250
make_sound Melodic 784:150 659:150 523:150 659:150 784:300
make_sound Beep 1000:300
