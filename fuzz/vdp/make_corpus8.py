#!/usr/bin/env python3
# Writes the seeds of vdp8_ports_fuzz into corpus8/: per console, mode 4 (TMS on the SG-1000s)
# with the display on, patterns and a sprite table, then lines rendered at several scrolls.
import os

here = os.path.dirname(os.path.abspath(__file__))


def regs(pairs):
    out = []
    for r, v in pairs:
        out += [0, v, 1, 0x80 | r]
    return out


for t in range(8):
    body = regs([(0, 0x04 if t >= 2 else 0x00), (1, 0xE2), (2, 0xFF), (5, 0xFF), (6, 0xFF), (8, 0x13)])
    body += [0, 0x00, 1, 0x40]  # VRAM write at 0
    for k in range(64):
        body += [2, (k * 37) & 0xFF]
    body += [0, 0x00, 1, 0x3F]  # the sprite table at 0x3F00
    for k in range(16):
        body += [2, 40 + k * 3]
    for line in (0, 10, 50, 100, 150, 191):
        body += [5, line, 6, line]
    body += [4, 0]
    with open(os.path.join(here, 'corpus8', 'console%d.bin' % t), 'wb') as f:
        f.write(bytes([t | 0x10]) + bytes(body))
