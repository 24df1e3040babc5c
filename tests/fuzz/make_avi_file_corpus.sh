#!/usr/bin/env bash
# Remakes corpus/avi_file: small AVI files, whole and with every kind of damage tessmark-stamp checks for, as
# AviWriter writes them (OpenDML indexes and idx1) and as ffmpeg does (idx1 only). Needs the host build.
#   tests/fuzz/make_avi_file_corpus.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../../build/host}
cmake --build "$build" --target make_damaged_avis >/dev/null
corpus=$here/corpus/avi_file
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ffmpeg -v error -y -f lavfi -i testsrc=size=16x8:rate=25 -frames:v 8 -c:v rawvideo -pix_fmt yuyv422 "$scratch/ffmpeg.avi"
rm -rf "$corpus"
"$build/tests/tools/make_damaged_avis" "$corpus" "$scratch/ffmpeg.avi" 8
cp "$scratch/ffmpeg.avi" "$corpus/ffmpeg.avi"
