#!/usr/bin/env bash
# Writes the page's five sounds into page/sounds/ from sox's synthesiser and lame.
# The files are committed; run this again only to change a sound. sox runs with -R so the
# same script gives the same bytes (its plucked strings and dither draw random numbers).
#
#   button_hover.wav  click    PCM 16-bit mono 22,050 Hz   ~0.65 s  a short soft tick
#   alert_ok.wav      advice   PCM 24-bit stereo 48,000 Hz ~1.33 s  two gentle bell notes
#   alert_error.wav   alarm    PCM 24-bit stereo 48,000 Hz ~0.58 s  two low muted pulses
#   button_click.wav  success  PCM 8-bit mono 11,025 Hz    ~1.89 s  a rising major flourish
#   intro.mp3         intro    MP3 128 kbit/s CBR, 48 kHz joint stereo, ID3 tags, ~15.7 s
set -euo pipefail
cd "$(dirname "$0")/.."

out=page/sounds
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Intermediate files are 48 kHz stereo floats; each final file is converted once at the end.
raw() { sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$work/$1.wav" "${@:2}"; }
# A bell-like note: a plucked string at PITCH, LENGTH seconds, starting DELAY seconds late.
note() { raw "$1" synth "$3" pluck "$2" fade q 0.005 "$3" "$(echo "$3 * 0.8" | bc -l)" pad "$4" 0; }
mix() { local name=$1; shift; sox -R -m "${@/#/$work/}" "$work/$name.wav" norm -3; }
final() { sox -R "$work/$1.wav" -t wavpcm "${@:3}" "$out/$2"; }

# Click: a very short high tick with a quick, soft decay, padded with silence to its length.
raw tick synth 0.03 sine 2400 fade q 0.001 0.03 0.025 gain -8
sox -R "$work/tick.wav" "$work/click.wav" lowpass 5000 pad 0 0.62 reverb 20 50 30 norm -9
final click button_hover.wav -b 16 -c 1 -r 22050

# Advice: E5 then A5, the second answering the first, a light room around both.
note ok1 E5 1.2 0
note ok2 A5 1.2 0.22
mix ok ok1.wav ok2.wav
sox -R "$work/ok.wav" "$work/ok-room.wav" reverb 30 50 60 trim 0 1.33 fade q 0 1.33 0.3 norm -6
final ok-room alert_ok.wav -b 24 -c 2 -r 48000

# Alarm: two low square pulses, filtered so they warn without shrieking.
raw alarm synth 0.2 square 196 fade q 0.01 0.2 0.05 pad 0 0.09 repeat 1
sox -R "$work/alarm.wav" "$work/alarm-low.wav" gain -8 lowpass 900 trim 0 0.58 fade q 0 0.58 0.1 norm -10
final alarm-low alert_error.wav -b 24 -c 2 -r 48000

# Success: C5 E5 G5 C6 in quick succession, the last left to ring.
note s1 C5 0.9 0
note s2 E5 0.9 0.11
note s3 G5 0.9 0.22
note s4 C6 1.65 0.33
mix success s1.wav s2.wav s3.wav s4.wav
sox -R "$work/success.wav" "$work/success-room.wav" reverb 40 50 70 trim 0 1.89 \
  fade q 0 1.89 0.4 norm -3
final success-room button_click.wav -b 8 -c 1 -r 11025

# Intro: four slow chords (A minor, F, C, G) of soft sines under a plucked melody, with a
# long fade at both ends.
chord() {
  raw "$1" synth 3.925 sine "$2" sine "$3" sine "$4" remix 1,2,3 1,2,3 \
    tremolo 0.3 20 fade q 0.6 3.925 0.6 gain -14
}
chord c1 A2 C4 E4
chord c2 F2 A3 C4
chord c3 C3 E4 G4
chord c4 G2 B3 D4
sox -R "$work/c1.wav" "$work/c2.wav" "$work/c3.wav" "$work/c4.wav" "$work/pad.wav"
melody=(E5:0.4 A5:1.3 C6:2.2 B5:3.1 A5:4.3 C6:5.2 F5:6.1 E5:8.2 G5:9.1 C6:10.0 B5:12.1 D6:13.0)
parts=(pad.wav)
i=0
for step in "${melody[@]}"; do
  note "m$i" "${step%%:*}" 1.6 "${step##*:}"
  sox -R "$work/m$i.wav" "$work/mq$i.wav" gain -10
  parts+=("mq$i.wav")
  i=$((i + 1))
done
mix theme "${parts[@]}"
sox -R "$work/theme.wav" "$work/intro.wav" reverb 60 40 100 100 10 trim 0 15.7 \
  fade t 1.5 15.7 3 norm -4
sox -R "$work/intro.wav" -b 16 "$work/intro16.wav" dither
lame --quiet --cbr -b 128 -m j --resample 48 \
  --tt "Tema de entrada" --ta "Zy Valtoria" --tl "Instalador del Cliente" --ty 2026 \
  --add-id3v2 "$work/intro16.wav" "$out/intro.mp3"

ls -l "$out"
