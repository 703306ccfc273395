#!/bin/sh
# k7tune on a 32-bit Linux live system, from the k7 folder of a USB stick
# that holds k7tune, k7cmos, their tables and this script. Run it as root
# after every boot:
#
#   sudo sh "/media/user/USB DISK/k7/start.sh"
#
# A live system mounts the stick without exec and keeps /tmp in memory, so
# the programs run from a copy in /tmp/k7, and all they write lands on the
# stick: the tables in /tmp/k7 are links to the stick's (a section learned
# is added to the stick's table, and the guided step keeps its dumps beside
# it), and the first backup of CMOS is the stick's k7/before.txt. It loads
# the kernel's CMOS driver (none for a simulated board, K7TUNE_BOARD),
# saves that backup, runs the guided step of learning and shows what to
# type.
set -eu
stick=$(cd "$(dirname "$0")" && pwd -P)
ram=/tmp/k7

say() {
  printf 'start.sh: %s\n' "$*" >&2
}

if [ "$(id -u)" != 0 ]; then
  say "run it as root: sudo sh \"$0\""
  exit 1
fi
# /tmp/k7 is root's own folder, made here or by an earlier run; root
# follows links in it (the programs' rule for links is the kernel's). One
# that another user made, or could write to, may point anywhere.
if ! mkdir -m 755 "$ram" 2>/dev/null; then
  if [ -L "$ram" ] || [ ! -d "$ram" ] ||
     [ "$(stat -c %u "$ram")" != 0 ] || [ $(( 0$(stat -c %a "$ram") & 022 )) != 0 ]; then
    say "$ram is not root's own folder: remove it (sudo rm -r $ram) and run this again"
    exit 1
  fi
fi
rm -f "$ram/k7tune" "$ram/k7cmos" "$ram/fsball.txt" "$ram/memall.txt" \
  "$ram/FSBALL.TXT" "$ram/MEMALL.TXT"
cp "$stick/k7tune" "$stick/k7cmos" "$ram/"
chmod 755 "$ram/k7tune" "$ram/k7cmos"
# Each table under the name the stick has it by (the DOS package's upper
# case, or lower case), which the programs look for either way.
for table in fsball.txt memall.txt; do
  upper=$(printf %s "$table" | tr a-z A-Z)
  if [ -f "$stick/$table" ]; then
    ln -s "$stick/$table" "$ram/$table"
  elif [ -f "$stick/$upper" ]; then
    ln -s "$stick/$upper" "$ram/$upper"
  else
    say "no $table in $stick: copy it there beside the programs"
    exit 1
  fi
done
if [ -z "${K7TUNE_BOARD:-}" ] && ! modprobe nvram; then
  say "the kernel's CMOS driver did not load (modprobe nvram): see k7tune(8), LINUX"
  exit 1
fi
# The first backup, never over one saved before; one there is read as
# k7cmos /r would read it (/c: 2 for no dump or no board, 3 for another
# BIOS's dump), and the run stops where it is no backup of this board.
backup=$stick/before.txt
if [ -e "$backup" ] || [ -L "$backup" ]; then
  status=0
  said=$("$ram/k7cmos" /c "$backup" 2>&1) || status=$?
  case $status in
    0|1) echo "$backup holds CMOS as the first run found it; it stays as it is." ;;
    3) say "$backup is another BIOS's dump, no backup of this board: move it away and run this again"
       exit 1 ;;
    *) printf '%s\n' "$said" >&2
       say "$backup cannot be read as a backup of this board, as k7cmos /c says above; nothing was written"
       exit 1 ;;
  esac
elif ! "$ram/k7cmos" /s "$backup"; then
  say "the first backup of CMOS failed, as the line above says; change no setting before it is saved"
  exit 1
fi
# The guided step of learning the tables' sections for this BIOS (k7cmos
# /l alone; it says so and ends where they have them): its dumps go beside
# the stick's tables. While learning goes on (2) the step it names stands
# in place of the list below; 3: what it needs could not be read or
# written, as it says.
status=0
"$ram/k7cmos" /l || status=$?
case $status in
  2) exit 0 ;;
  3) exit 1 ;;
esac
cat <<EOF

k7tune for ECS K7S5A boards. What to type:
  check the tables on this board first:     sudo $ram/k7cmos /t
  change the FSB preset (or the timings):   sudo $ram/k7tune /i   (or /m)
  back up CMOS again, to a file of its own: sudo $ram/k7cmos /s "$stick/now.txt"
  compare CMOS with the first backup:       sudo $ram/k7cmos /c "$backup"
  put the first backup back:                sudo $ram/k7cmos /r "$backup"
  save the firmware on the stick:           cd "$stick" && sudo $ram/k7tune /b
Reboot after a change, and run this again after each boot.
EOF
