# CMOS registers through /dev/port, for the guest's own set-up before
# anything else uses the clock: NUMBER is a register, in decimal.
cmos_get() {
  printf "\\$(printf %03o "$1")" |
    dd of=/dev/port bs=1 seek=112 conv=notrunc 2> /dev/null
  dd if=/dev/port bs=1 skip=113 count=1 2> /dev/null | od -An -tu1
}
cmos_set() {
  printf "\\$(printf %03o "$1")\\$(printf %03o "$2")" |
    dd of=/dev/port bs=1 seek=112 conv=notrunc 2> /dev/null
}

# SeaBIOS leaves the standard checksum 0x2E/0x2F at 00 00, which the
# kernel's nvram driver takes as invalid: it is the sum of 0x10-0x2D.
mend_standard_checksum() {
  sum=0
  i=16
  while [ $i -le 45 ]; do
    sum=$((sum + $(cmos_get $i)))
    i=$((i + 1))
  done
  cmos_set 46 $((sum >> 8))
  cmos_set 47 $((sum & 255))
}

# The board's clear-CMOS jumper, as far as software can model it: registers
# FIRST to LAST set to 0. A cleared 0x10-0x2D sums to 0, which a 00 00 at
# 0x2E/0x2F matches, so the nvram driver takes CMOS as valid afterwards.
cmos_clear() {
  i=$1
  while [ $i -le $2 ]; do
    cmos_set $i 0
    i=$((i + 1))
  done
}
# Registers FIRST to LAST as raw bytes, read past every driver.
cmos_bytes() {
  i=$1
  while [ $i -le $2 ]; do
    printf "\\$(printf %03o $(cmos_get $i))"
    i=$((i + 1))
  done
}
