#!/bin/sh
# Rebuilds the boot program images from their sources with Debian's binutils-m68k-linux-gnu:
# boot.bin (the boot ROM image, also a "BR" image by itself) and cart.bin (the same program as
# a cartridge driving the unit at 0x400000), both carrying the sub program sub.s. The tests
# read the committed images and never need the tools.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
assemble() { # source output [--defsym ...]
    src=$1 out=$2
    shift 2
    m68k-linux-gnu-as -m68000 -I "$tmp" "$@" -o "$tmp/$out.o" "$src"
    m68k-linux-gnu-ld -e 0 -Ttext 0 -o "$tmp/$out.elf" "$tmp/$out.o"
    m68k-linux-gnu-objcopy -O binary "$tmp/$out.elf" "$tmp/$out.bin"
}
assemble sub.s sub
assemble boot.s boot
assemble boot.s cart --defsym CART=1
cp "$tmp/boot.bin" boot.bin
cp "$tmp/cart.bin" cart.bin
