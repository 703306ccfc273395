#!/usr/bin/env bash
# Installs into a temporary prefix and runs the installed programs through
# their bin/ links on a simulated board: k7tune must find the tables beside
# its real file in libexec/k7tune.
set -euo pipefail
build=$1
source_dir=$2
version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null

for program in k7tune k7cmos; do
  [ -L "$tmp/prefix/bin/$program" ] || { echo "no link: bin/$program"; exit 1; }
  [ "$(readlink "$tmp/prefix/bin/$program")" = "../libexec/k7tune/$program" ] ||
    { echo "bin/$program points elsewhere"; exit 1; }
done
for f in libexec/k7tune/k7tune libexec/k7tune/k7cmos libexec/k7tune/fsball.txt \
         libexec/k7tune/memall.txt libexec/k7tune/gpl.txt \
         share/man/man8/k7tune.8 share/man/man8/k7cmos.8 \
         share/doc/k7tune/README.md \
         share/doc/k7tune/tables.txt share/doc/k7tune/safety.txt \
         share/doc/k7tune/gpl.txt; do
  [ -f "$tmp/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

mkdir "$tmp/board" "$tmp/work"
cp "$source_dir/boards/demo/cmos.bin" "$source_dir/boards/demo/firmware.bin" "$tmp/board/"
cd "$tmp/work"
actual=$(printf '0\r\n' | K7TUNE_BOARD="$tmp/board" "$tmp/prefix/bin/k7tune" /i | od -An -c)
expected=$( { printf '%s\r\n' \
  "k7tune v$version by its two authors (for ECS K7S5A boards only)" \
  "Greetings to all the members of the K7S5A owners' web forum!" \
  "Free software under the GNU GPL version 2, see gpl.txt"
  printf '\nBios version: 030214\r\n'
  printf '%s\r\n' "Picking: [030214] k7tune demo board" "1. 100MHz" "2. 105MHz" \
    "3. 110MHz" "4. 115MHz" "5. 120MHz" "6. 124MHz" "7. 133MHz <-" \
    "8. 140MHz" "9. 150MHz"
  printf 'Set FSB(0=none): Exiting..\r\n'; } | od -An -c)
[ "$actual" = "$expected" ] || { echo "installed program's output differs"; diff <(echo "$expected") <(echo "$actual"); exit 1; }

# k7cmos saves the board and finds nothing changed.
K7TUNE_BOARD="$tmp/board" "$tmp/prefix/bin/k7cmos" /s save.txt >/dev/null
actual=$(K7TUNE_BOARD="$tmp/board" "$tmp/prefix/bin/k7cmos" /c save.txt | od -An -c)
expected=$(printf '%s\r\n' \
  "k7cmos v$version saves, compares and restores CMOS (ECS K7S5A boards only)" \
  "No byte of 0x0E-0x7F differs." | od -An -c)
[ "$actual" = "$expected" ] || { echo "installed k7cmos's output differs"; diff <(echo "$expected") <(echo "$actual"); exit 1; }

# The manuals render, each with its own prompt and the version.
for page in "k7tune:Press \[Enter\] to continue" "k7cmos:Write these N bytes? (y/n):"; do
  name=${page%%:*}
  MANWIDTH=80 man -l "$tmp/prefix/share/man/man8/$name.8" > "$tmp/man.txt" 2>"$tmp/man.err"
  [ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err"; exit 1; }
  grep -q "${page#*:}" "$tmp/man.txt" || { echo "$name.8: no '${page#*:}'"; exit 1; }
  tail -n 1 "$tmp/man.txt" | grep -q "^k7tune $version " ||
    { echo "$name.8: the footer does not name version $version"; exit 1; }
done
echo "installed tree works"
