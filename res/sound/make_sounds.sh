#!/usr/bin/env bash
# Makes the game's short sounds and music loops with sox (OGG Vorbis, mono, 22050 Hz)
# and writes the sound table ../rpgsound.json with each sound's length. The results are
# committed, so a build needs no synthesiser; run this again after changing a sound.
#   needs: sox with OGG support (Debian: sox libsox-fmt-all)
set -euo pipefail
cd "$(dirname "$0")"
OUT=(-r 22050 -c 1 -C 0)

# make NAME SOX-SYNTH-ARGS... : one sound from one synth chain.
make() {
  local name=$1; shift
  sox -n "${OUT[@]}" "$name.ogg" "$@" norm -3
}

# tones NAME LENGTH FREQ... : the notes one after another, each LENGTH seconds.
tones() {
  local name=$1 len=$2; shift 2
  local parts=() i=0 f
  for f in "$@"; do
    sox -n -r 22050 -c 1 "/tmp/vesk-tone-$$-$i.wav" synth "$len" sine "$f" fade 0.005 "$len" 0.03 gain -6
    parts+=("/tmp/vesk-tone-$$-$i.wav"); i=$((i + 1))
  done
  sox "${parts[@]}" "${OUT[@]}" "$name.ogg"
  rm -f "${parts[@]}"
}

# music NAME SECONDS CHORD... : a soft loop of chords (two seconds each, repeated).
music() {
  local name=$1 secs=$2; shift 2
  local parts=() i=0 chord
  for chord in "$@"; do
    # shellcheck disable=SC2086
    sox -n -r 22050 -c 1 "/tmp/vesk-music-$$-$i.wav" synth 2 $chord fade 0.3 2 0.4 gain -18
    parts+=("/tmp/vesk-music-$$-$i.wav"); i=$((i + 1))
  done
  sox "${parts[@]}" "/tmp/vesk-music-$$.wav"
  sox "/tmp/vesk-music-$$.wav" "${OUT[@]}" "$name.ogg" repeat $(( secs / (2 * $#) )) trim 0 "$secs"
  rm -f "${parts[@]}" "/tmp/vesk-music-$$.wav"
}

# Interface sounds.
make onclick synth 0.04 sine 1400 fade 0 0.04 0.03 gain -10
make chose synth 0.06 sine 900 fade 0 0.06 0.04 gain -10
tones ok 0.12 660 990
tones buy 0.08 1500 2000 2500
make dingding synth 0.6 pluck E6 fade 0 0.6 0.4 gain -10
tones guangbo 0.18 523 659 784
tones beginStart 0.15 392 523 659 784
make jinggao synth 0.6 square 440 tremolo 8 80 fade 0 0.6 0.1 gain -10
tones tishi 0.1 880
tones tishi2 0.1 880 660
tones tishi3 0.1 660 880
tones tishi4 0.1 660 660 880
make zhongsheng synth 1.4 pluck C3 synth 1.4 sine fmod 196 fade 0 1.4 1.0 gain -10
tones hunli 0.25 784 659 784 988 1047
tones hunli2 0.25 523 659 784 1047 784 1047
make lipao synth 0.05 whitenoise fade 0 0.05 0.04 repeat 5 gain -10
make lipao2 synth 0.05 brownnoise fade 0 0.05 0.04 repeat 8 gain -10
make putarmor synth 0.2 brownnoise gain -12 lowpass 600 fade 0 0.2 0.15 gain -10
make putweapon synth 0.25 pluck A5 fade 0 0.25 0.2 gain -10
make switchitem synth 0.3 pinknoise sinc 2000-6000 fade 0.05 0.3 0.2 gain -10
make tiangangqi synth 0.8 sine 300-1200 fade 0.05 0.8 0.3 gain -10

# Map and battle sounds, named in the sound table.
make move synth 0.12 brownnoise gain -12 lowpass 400 fade 0 0.12 0.1 gain -10
make yuguai synth 0.6 sawtooth 90 tremolo 20 60 gain -12 lowpass 800 fade 0.02 0.6 0.3 gain -10
make jiaxue synth 0.5 sine 500-1000 fade 0.02 0.5 0.2 gain -10
tones rpgwin 0.18 523 659 784 1047
tones rpglost 0.25 440 392 349 262
make skill synth 0.5 square 200-1600 gain -12 lowpass 3000 fade 0.02 0.5 0.2 gain -10
make shanbi synth 0.3 whitenoise sinc 3000-8000 fade 0.1 0.3 0.15 gain -10
tones lianzhang 0.08 880 1175 1568
make gongji1 synth 0.15 whitenoise gain -12 lowpass 2000 fade 0 0.15 0.12 gain -10
make gongji2 synth 0.2 pinknoise gain -12 lowpass 1200 fade 0 0.2 0.15 gain -10
make gongji3 synth 0.25 brownnoise fade 0 0.25 0.2 gain -10
make beida1 synth 0.2 sine 160-60 fade 0 0.2 0.15 gain -10
make beida2 synth 0.25 sine 120-50 fade 0 0.25 0.2 gain -10
make beida3 synth 0.3 square 100-40 gain -12 lowpass 600 fade 0 0.3 0.25 gain -10
tones card1 0.1 523
tones card2 0.1 587
tones card3 0.1 659
tones card4 0.1 698
tones card5 0.1 784

# Music loops: lobby, the three big maps, and their battles.
music bkground3 12 "sine 262 sine 330 sine 392" "sine 220 sine 262 sine 330" "sine 175 sine 220 sine 262"
music bj01 12 "sine 294 sine 370 sine 440" "sine 247 sine 294 sine 370" "sine 196 sine 247 sine 294"
music bj02 12 "sine 220 sine 262 sine 330" "sine 196 sine 247 sine 294" "sine 175 sine 220 sine 262"
music bj03 12 "sine 165 sine 196 sine 247" "sine 147 sine 175 sine 220" "sine 131 sine 165 sine 196"
music pk01 8 "square 196 sine 294" "square 220 sine 330"
music pk02 8 "square 175 sine 262" "square 196 sine 294"
music pk03 8 "square 147 sine 220" "square 165 sine 247"

# The sound table: name to [file, length in seconds].
entries=(bj01 bj02 bj03 pk01 pk02 pk03 move yuguai jiaxue rpgwin rpglost skill shanbi lianzhang
         gongji1 gongji2 gongji3 beida1 beida2 beida3 card1 card2 card3 card4 card5)
{
  echo "// The sound table: sound name to [file, length in seconds]. Made by sound/make_sounds.sh."
  echo "// bj01-bj03 are the map music of big maps 1 to 3, pk01-pk03 their battle music; monsters"
  echo "// name their attack and hit sounds (gongji*, beida*) in the monster table."
  echo "{"
  n=${#entries[@]}; i=0
  for e in "${entries[@]}"; do
    i=$((i + 1)); sep=","; [[ $i -eq $n ]] && sep=""
    printf '    "%s": ["sound/%s.ogg", %.2f]%s\n' "$e" "$e" "$(soxi -D "$e.ogg")" "$sep"
  done
  echo "}"
} > ../rpgsound.json
