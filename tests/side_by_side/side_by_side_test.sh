#!/usr/bin/env bash
# Both modules registered side by side in one 64-bit prefix, as a user's machine holds them: the 32-bit regsvr32
# (syswow64) writes the 32-bit registry view, the 64-bit one (system32) the 64-bit view. A 32-bit and a 64-bit
# tessmark-stamp.exe, each alone in a folder so that only the registration can give it the filter, stamp the same
# RGB24 and YUY2 clips; their frames must be byte for byte the same. Unregistering the 64-bit module must leave
# the 32-bit view and host as they were, and the 64-bit host told that the filter is not registered. Without any
# registration, a tool with the other build's module beside it is told that module's architecture is not its own.
#   side_by_side_test.sh WIN32_SERVER_DIR WIN64_SERVER_DIR FIXTURE_DIR WORK_DIR
# WIN*_SERVER_DIR hold each build's tessmark.ax and tessmark-stamp.exe. Exit 77 (skipped) when the 32-bit build
# is not there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_run=$here/../../tools/wine-run
x86_build=$(realpath "$1") x64_build=$(realpath "$2") fixtures=$(realpath "$3") work=$(realpath -m "$4")
export WINEPREFIX=${TESSMARK_WINEPREFIX:-$here/../../build/wine}
export WINEDEBUG=${WINEDEBUG:--all}

for file in "$x86_build/tessmark.ax" "$x86_build/tessmark-stamp.exe"; do
  if [ ! -f "$file" ]; then
    echo "skipped: no 32-bit build ($file); build the win32 preset first"
    exit 77
  fi
done

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

clsid='{28B050BF-57E1-4510-A15E-5A11D11BFF64}'
filters_category='{083863F1-70DE-11D0-BD40-00A0C911CE86}'

rm -rf "$work"
declare -A regsvr32=([x86]='C:\windows\syswow64\regsvr32.exe' [x64]='C:\windows\system32\regsvr32.exe')
declare -A view=([x86]=32 [x64]=64)
declare -A windows_path
for arch in x86 x64; do
  build=$x86_build
  [ "$arch" = x64 ] && build=$x64_build
  mkdir -p "$work/$arch/module" "$work/$arch/tool"
  cp "$build/tessmark.ax" "$work/$arch/module/"
  cp "$build/tessmark-stamp.exe" "$work/$arch/tool/"
  windows_path[$arch]=$("$wine_run" winepath -w "$work/$arch/module/tessmark.ax" | tr -d '\r')
done

register() {  # arch, then /u to unregister
  "$wine_run" "${regsvr32[$1]}" /s "${@:2}" "${windows_path[$1]}"
}

# The value of `name` (or the key's default) under HKCR\key in the view of `arch`; empty when it is missing.
classes_value() {
  local arch=$1 key=$2 name=$3 value=(/ve)
  [ -n "$name" ] && value=(/v "$name")
  "$wine_run" reg query "HKCR\\$key" "${value[@]}" "/reg:${view[$arch]}" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *[^ ]* *REG_[A-Z_]* *//p' | head -n 1 || true
}
key_exists() { "$wine_run" reg query "HKCR\\$2" "/reg:${view[$1]}" >/dev/null 2>&1; }

expect_registered() {  # arch
  local arch=$1 path model
  path=$(classes_value "$arch" "CLSID\\$clsid\\InprocServer32" "")
  [ "$path" = "${windows_path[$arch]}" ] || fail "$arch view: module path '$path', expected '${windows_path[$arch]}'"
  model=$(classes_value "$arch" "CLSID\\$clsid\\InprocServer32" ThreadingModel)
  [ "$model" = Both ] || fail "$arch view: ThreadingModel '$model'"
  key_exists "$arch" "CLSID\\$filters_category\\Instance\\$clsid" || fail "$arch view: no filter mapper entry"
}
expect_unregistered() {  # arch
  key_exists "$1" "CLSID\\$clsid" && fail "$1 view: the class is still registered"
  key_exists "$1" "CLSID\\$filters_category\\Instance\\$clsid" && fail "$1 view: the filter mapper entry is left"
  return 0
}

# Stamps `clip` with the tool of `arch` into $work/arch/clip.avi; deterministic stamps only (no clock).
stamp() {  # arch clip
  local arch=$1 clip=$2
  (cd "$work/$arch" && "$wine_run" tool/tessmark-stamp.exe --quiet --text "Side by side" --text-pos 0.1,0.1 \
    --text-size 10 --dot --dot-pos 0.7,0.2 --dot-size 9,7 --dot-blink 2,3 "$fixtures/$clip.avi" "$clip.avi")
}
# The decoded frames of an AVI file into file.raw, for comparison: the frames are what may not differ.
frames() { ffmpeg -v error -y -i "$1" -f rawvideo "$1.raw"; }
# Whether the frames of two AVI files are byte for byte the same; an output that is missing matches nothing.
same_frames() { frames "$1" && frames "$2" && cmp -s "$1.raw" "$2.raw"; }

# Whatever happens, the prefix is left without either registration, as the other tests expect it.
trap 'register x64 /u || true; register x86 /u || true' EXIT

# 32 first, then 64, so that the second registration cannot have overwritten the first's view.
register x86 || fail "32-bit regsvr32 failed"
register x64 || fail "64-bit regsvr32 failed"
expect_registered x86
expect_registered x64

for clip in rgb24_stamps yuy2; do
  for arch in x86 x64; do
    stamp "$arch" "$clip" || fail "$arch host could not stamp $clip"
  done
  if same_frames "$work/x86/$clip.avi" "$work/x64/$clip.avi"; then
    echo "$clip: the frames of both modules are identical ($(stat -c %s "$work/x86/$clip.avi.raw") bytes)"
  else
    fail "$clip: the frames of the 32-bit and the 64-bit module differ"
  fi
  cp "$fixtures/$clip.avi" "$work/$clip-input.avi"
  same_frames "$work/x86/$clip.avi" "$work/$clip-input.avi" && fail "$clip: the frames were not stamped"
done

register x64 /u || fail "64-bit regsvr32 /u failed"
expect_unregistered x64
expect_registered x86
mv "$work/x86/yuy2.avi" "$work/x86/yuy2-before.avi"
stamp x86 yuy2 || fail "the 32-bit host failed once the 64-bit module was unregistered"
same_frames "$work/x86/yuy2.avi" "$work/x86/yuy2-before.avi" ||
  fail "the 32-bit host's frames changed once the 64-bit module was unregistered"
if message=$(stamp x64 yuy2 2>&1); then
  fail "the 64-bit host stamped without a registered 64-bit module"
elif [[ "$message" != *"the filter is not registered"* ]]; then
  fail "the 64-bit host was not told that the filter is not registered: $message"
fi

register x86 /u || fail "32-bit regsvr32 /u failed"
expect_unregistered x86

# Unregistered, each tool falls back to the tessmark.ax beside it, which must be of its own build: with the other
# build's module there it says so.
declare -A other=([x86]=x64 [x64]=x86) bits=([x86]=32-bit [x64]=64-bit)
for arch in x86 x64; do
  cp "$work/${other[$arch]}/module/tessmark.ax" "$work/$arch/tool/"
  if message=$(stamp "$arch" yuy2 2>&1); then
    fail "the $arch host stamped with the other build's module"
  elif [[ "$message" != *"it is not a ${bits[$arch]} module"* ]]; then
    fail "the $arch host did not name the module's architecture: $message"
  fi
done
[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
