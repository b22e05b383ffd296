#!/usr/bin/env python3
"""Writes a beacon log for timing korvatelis-decode: by default 258,000 CR LF lines, about 13 MB.

Mostly frames (some written with blanks between the groups, some without), RSSI readings, now and
then a line of noise or a blank line. A fixed seed makes every run write the same file.

Usage: make_beacon_file.py OUTPUT [LINES]
"""

import random
import sys


def frame(rng: random.Random, with_blanks: bool) -> str:
    groups = [f"{rng.randrange(0x1000000):06X}"]
    for field in range(1, 14):
        value = rng.randrange(350, 421) if field <= 3 else rng.randrange(-2500, 4501)
        groups.append(f"-{-value // 10:03d}" if value < 0 else f"{value:04d}")
    groups.append(str(rng.randrange(10)))
    return (" " if with_blanks else "").join(groups)


NOISE = ["QRZ DE OPERATOR", "KORVATELIS PASS 4411 AOS 12:03:44", "0001F4 0412 0398 ?", "S1 7F 00 00 00 00 00", "---"]


def line(rng: random.Random) -> str:
    pick = rng.randrange(100)
    if pick < 47:
        return frame(rng, with_blanks=True)
    if pick < 62:
        return frame(rng, with_blanks=False)
    if pick < 85:
        return f"S1 {rng.randrange(256):02X} 00 00 00"
    if pick < 95:
        return rng.choice(NOISE)
    return ""


def main() -> None:
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    lines = int(sys.argv[2]) if len(sys.argv) == 3 else 258_000
    rng = random.Random(20140313)
    with open(sys.argv[1], "w", newline="") as out:
        out.writelines(line(rng) + "\r\n" for _ in range(lines))


if __name__ == "__main__":
    main()
