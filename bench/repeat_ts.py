#!/usr/bin/env python3
"""Repeats a transport stream until it reaches a size, as one continuous stream: each copy's
continuity counters follow on from the last, and its PTS, DTS and PCR are moved on by the
length of the copies before it.
Usage: repeat_ts.py IN.ts MIB OUT.ts"""
import sys

P = 188


def timestamp(b, at):
    return ((b[at] >> 1) & 7) << 30 | b[at + 1] << 22 | (b[at + 2] >> 1) << 15 | b[at + 3] << 7 | b[at + 4] >> 1


def put_timestamp(b, at, value):
    value &= (1 << 33) - 1
    b[at] = (b[at] & 0xF1) | ((value >> 29) & 0x0E)
    b[at + 1] = (value >> 22) & 0xFF
    b[at + 2] = ((value >> 14) & 0xFE) | 1
    b[at + 3] = (value >> 7) & 0xFF
    b[at + 4] = ((value << 1) & 0xFE) | 1


def pes_timestamps(p, start):
    """Positions of the PTS and DTS fields of a PES header starting at `start`."""
    if p[start:start + 3] != b'\x00\x00\x01':
        return []
    flags = p[start + 7] >> 6
    return [start + 9] if flags == 2 else [start + 9, start + 14] if flags == 3 else []


def main():
    src = open(sys.argv[1], 'rb').read()
    want = int(sys.argv[2]) * 1024 * 1024
    packets = [bytearray(src[i:i + P]) for i in range(0, len(src) - P + 1, P)]
    pts = []
    for p in packets:
        if p[1] & 0x40 and p[3] & 0x10:
            start = 4 + (1 + p[4] if p[3] & 0x20 else 0)
            pts += [timestamp(p, at) for at in pes_timestamps(p, start)[:1]]
    span = pts[-1] - pts[0] + (pts[-1] - pts[-2])
    counters = {}
    written = 0
    with open(sys.argv[3], 'wb') as out:
        copy = 0
        while written < want:
            shift = copy * span
            for original in packets:
                p = bytearray(original)
                pid = ((p[1] & 0x1F) << 8) | p[2]
                if p[3] & 0x10:
                    counters[pid] = (counters.get(pid, -1) + 1) & 0x0F
                    p[3] = (p[3] & 0xF0) | counters[pid]
                has_field = p[3] & 0x20 and p[4] > 0
                if has_field and p[5] & 0x10:  # PCR
                    base = (p[6] << 25 | p[7] << 17 | p[8] << 9 | p[9] << 1 | p[10] >> 7) + shift
                    base &= (1 << 33) - 1
                    p[6:10] = (base >> 1).to_bytes(4, 'big')
                    p[10] = (p[10] & 0x7F) | ((base & 1) << 7)
                if p[1] & 0x40 and p[3] & 0x10 and pid != 0 and pid < 0x1000:
                    start = 4 + (1 + p[4] if p[3] & 0x20 else 0)
                    for at in pes_timestamps(p, start):
                        put_timestamp(p, at, timestamp(p, at) + shift)
                out.write(p)
                written += P
            copy += 1


main()
