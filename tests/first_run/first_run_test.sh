#!/usr/bin/env bash
# Every subcommand of ./tessmark on a machine that has nothing: a copy of the script runs with a PATH of basic
# utilities and stand-ins that record each call. Until the stand-in apt-get installs them, the tools the script
# needs are missing; dpkg knows no package. Each subcommand must install before it calls any tool, make the Wine
# prefix before it runs Wine, and get as far as its own work.
#   first_run_test.sh TESSMARK_SCRIPT WORK_DIR
set -euo pipefail
script=$1 work=$2

# What the script calls once it has installed, and what shows each subcommand did its own work.
tools=(cmake ctest ninja g++ i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix i686-w64-mingw32-widl wine
       wineboot wineserver ffmpeg ffprobe)
basics=(bash env sh dirname basename cat sed awk grep mkdir rm mv cp touch date id printf head tail tr realpath
        readlink ls sleep ln cut mktemp)

rm -rf "$work"
mkdir -p "$work/bin" "$work/installed" "$work/state"
for basic in "${basics[@]}"; do
  ln -s "$(command -v "$basic")" "$work/bin/$basic"
done

# One stand-in for every command: it appends its name, WINEARCH when set, and its arguments to the log.
cat >"$work/stand-in" <<STANDIN
#!$(command -v bash)
state=$work/state
name=\$(basename "\$0")
echo "\$name\${WINEARCH:+ WINEARCH=\$WINEARCH} \$*" >>"$work/calls"
case "\$name" in
  apt-get)
    if [ "\$1" = install ]; then
      for tool in ${tools[*]}; do ln -sf "$work/stand-in" "$work/installed/\$tool"; done
      touch "\$state/installed"
    fi ;;
  dpkg)
    case "\$1" in
      --print-architecture) echo amd64 ;;
      --print-foreign-architectures) [ -f "\$state/i386" ] && echo i386 ;;
      --add-architecture) touch "\$state/i386" ;;
    esac ;;
  dpkg-query) [ -f "\$state/installed" ] && printf installed || exit 1 ;;
  sudo) exec "\$@" ;;
  wineboot) mkdir -p "\$WINEPREFIX" && touch "\$WINEPREFIX/system.reg" ;;
esac
exit 0
STANDIN
chmod +x "$work/stand-in"
for command in apt-get dpkg dpkg-query sudo; do
  ln -s "$work/stand-in" "$work/bin/$command"
done

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The line number of the first call in the log whose command is one of the arguments, or 0.
first_call() {
  local pattern
  pattern=$(printf '%s|' "$@")
  grep -nE "^(${pattern%|})( |$)" "$work/calls" | head -n 1 | cut -d: -f1 || true
}

# tree: a fresh copy of the script beside a stand-in tools/wine-run, so that nothing lands in the source tree.
run_subcommand() {  # name, then the subcommand's arguments
  local name=$1 tree=$work/$1
  shift
  rm -rf "$tree" "$work/installed"/* "$work/state"/* "$work/calls"
  mkdir -p "$tree/tools"
  cp "$script" "$tree/tessmark"
  ln -s "$work/stand-in" "$tree/tools/wine-run"
  touch "$work/calls"
  env -i HOME="$work" PATH="$work/bin:$work/installed" TESSMARK_WINEPREFIX="$tree/prefix" \
    bash "$tree/tessmark" "$@" >"$work/$name.out" 2>&1 || true
}

# subcommand, its arguments, then after "--" the tools that show it did its own work
check_subcommand() {
  local name=$1 arguments=() work_tools=() install prefix first_tool first_wine last before=$failures
  shift
  while [ "$1" != -- ]; do arguments+=("$1"); shift; done
  shift
  work_tools=("$@")
  run_subcommand "$name" "${arguments[@]}"
  install=$(first_call apt-get)
  first_tool=$(first_call "${tools[@]}")
  prefix=$(grep -n "^wineboot WINEARCH=win64 " "$work/calls" | head -n 1 | cut -d: -f1 || true)
  first_wine=$(grep -nE "^(wine|wineserver|ctest|wine-run) " "$work/calls" | grep -v "^[0-9]*:wineserver -w" |
    head -n 1 | cut -d: -f1 || true)
  last=$(first_call "${work_tools[@]}")
  if [ -z "$install" ] || ! grep -q "^apt-get install" "$work/calls"; then
    fail "$name: nothing was installed"
  elif [ -n "$first_tool" ] && [ "$first_tool" -lt "$install" ]; then
    fail "$name: $(sed -n "${first_tool}p" "$work/calls") before anything was installed"
  fi
  if [ -z "$prefix" ]; then
    fail "$name: no win64 Wine prefix was made"
  elif [ -n "$first_wine" ] && [ "$first_wine" -lt "$prefix" ]; then
    fail "$name: $(sed -n "${first_wine}p" "$work/calls") before the Wine prefix was made"
  fi
  [ -n "$last" ] || fail "$name: never got to ${work_tools[*]}"
  if [ "$failures" -gt "$before" ]; then
    echo "--- calls of $name:"
    cat "$work/calls"
    echo "--- output of $name:"
    cat "$work/$name.out"
  fi
}

check_subcommand setup setup -- wineboot
check_subcommand build build -- cmake
check_subcommand test test -- ctest
check_subcommand bench bench -- cmake
check_subcommand demo stamp -- ffmpeg
check_subcommand stamp stamp in.avi out.avi -- wine

# A prefix made before for 32 bits is made again for 64, its server ended first.
run_subcommand old_prefix setup
rm -rf "$work/old_prefix/prefix"
mkdir -p "$work/old_prefix/prefix"
touch "$work/old_prefix/prefix/.tessmark-ready"
echo "#arch=win32" >"$work/old_prefix/prefix/system.reg"
: >"$work/calls"
env -i HOME="$work" PATH="$work/bin:$work/installed" TESSMARK_WINEPREFIX="$work/old_prefix/prefix" \
  bash "$work/old_prefix/tessmark" setup >"$work/old_prefix.out" 2>&1 || fail "setup over an old prefix failed"
grep -q "^wineserver -k" "$work/calls" || fail "the old prefix's server was not ended"
grep -q "^wineboot WINEARCH=win64 " "$work/calls" || fail "the old win32 prefix was not made again as win64"
[ -f "$work/old_prefix/prefix/.tessmark-ready" ] && fail "the old prefix's files are still there"

# A win32 prefix that ./tessmark did not make is not removed.
mkdir -p "$work/foreign"
echo "#arch=win32" >"$work/foreign/system.reg"
: >"$work/calls"
env -i HOME="$work" PATH="$work/bin:$work/installed" TESSMARK_WINEPREFIX="$work/foreign" \
  bash "$work/old_prefix/tessmark" setup >"$work/foreign.out" 2>&1 && fail "setup took over a foreign win32 prefix"
[ -f "$work/foreign/system.reg" ] || fail "setup removed a prefix that it did not make"
grep -q "did not make" "$work/foreign.out" || fail "setup did not say why it stopped: $(cat "$work/foreign.out")"

[ "$failures" -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
