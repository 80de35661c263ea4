#!/usr/bin/env python3
"""Draws the cell-overlay textures of the route view into an assets folder.

Each texture is a 64 x 64 RGBA PNG in white and grey with alpha: the overlay
program tints it with the kind's colour. A texture's u runs along x and v down
the image, matching the hexagon's texture coordinates (corner 1 at the top).

usage: make_overlay_textures.py OUT_DIR   writes OUT_DIR/textures/*.png
       make_overlay_textures.py --list    prints the file names
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_writer import png_bytes  # noqa: E402

SIZE = 64


def hex_distance(x, y):
    """1 on the edge of the hexagon the overlay's texture coordinates span:
    corners at (+-1, +-0.5) and (0, +-1) of the square, 0 at its centre."""
    ax, ay = abs(x), abs(y)
    return max(ax, ax * 0.5 + ay)


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy)


def strokes(*segments, width=0.09):
    def shape(x, y):
        d = min(segment_distance(x, y, *s) for s in segments)
        return coverage(width - d)
    return shape


def disc(cx, cy, radius):
    return lambda x, y: coverage(radius - math.hypot(x - cx, y - cy))


def ring(cx, cy, radius, width=0.07):
    return lambda x, y: coverage(width - abs(math.hypot(x - cx, y - cy) - radius))


def union(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def dashed(shape, period=0.18):
    return lambda x, y: shape(x, y) if (x + y + 4.0) % period < period * 0.6 else 0.0


def coverage(signed):
    """Anti-aliased coverage from a signed distance (positive inside)."""
    return max(0.0, min(1.0, 0.5 + signed * SIZE * 0.5))


def chevron(cy, half=0.35, depth=0.22):
    return strokes((-half, cy - depth * 0.5, 0.0, cy + depth * 0.5), (0.0, cy + depth * 0.5, half, cy - depth * 0.5))


def arrow(x0, y0, x1, y1, head=0.2):
    angle = math.atan2(y1 - y0, x1 - x0)
    left = (x1 - head * math.cos(angle - 0.6), y1 - head * math.sin(angle - 0.6))
    right = (x1 - head * math.cos(angle + 0.6), y1 - head * math.sin(angle + 0.6))
    return strokes((x0, y0, x1, y1), (x1, y1) + left, (x1, y1) + right)


# Symbols in a square of -1..1 with y up (the picture's top).
SYMBOLS = {
    "tile_overlay_unreachable.png": strokes((-0.35, -0.35, 0.35, 0.35), (-0.35, 0.35, 0.35, -0.35), width=0.1),
    "tile_overlay_enter.png": disc(0.0, 0.0, 0.22),
    "tile_overlay_slide_over.png": union(chevron(0.2), chevron(-0.15)),
    "tile_overlay_slide_into.png": union(chevron(0.3), disc(0.0, -0.2, 0.16)),
    "tile_overlay_slide_over_noenergy.png": dashed(union(chevron(0.2), chevron(-0.15))),
    "tile_overlay_can_shove.png": arrow(-0.4, 0.0, 0.4, 0.0, head=0.28),
    "tile_overlay_could_shove.png": dashed(arrow(-0.4, 0.0, 0.4, 0.0, head=0.28)),
    "tile_overlay_exit.png": union(arrow(0.0, -0.35, 0.0, 0.4), strokes((-0.35, -0.45, 0.35, -0.45))),
    "tile_overlay_steps_remaining.png": union(disc(-0.2, -0.2, 0.12), disc(0.2, 0.05, 0.12), disc(-0.1, 0.35, 0.1)),
}


def draw(symbol):
    rows = []
    for j in range(SIZE):
        row = []
        y = 1.0 - (j + 0.5) * 2.0 / SIZE
        for i in range(SIZE):
            x = (i + 0.5) * 2.0 / SIZE - 1.0
            h = hex_distance(x, y)
            # A soft fill and a bright border along the hexagon's edge.
            fill = 0.35 if h < 0.97 else 0.0
            border = coverage(0.08 - abs(h - 0.9) * 0.9)
            mark = symbol(x, y)
            alpha = max(fill, border, mark)
            grey = 1.0 if max(border, mark) > 0.0 else 0.85
            a = int(round(alpha * 255))
            g = int(round(grey * 255))
            row.append((g, g, g, a))
        rows.append(row)
    return rows


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        print("\n".join(sorted(SYMBOLS)))
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = os.path.join(argv[1], "textures")
    os.makedirs(out, exist_ok=True)
    for name, symbol in sorted(SYMBOLS.items()):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png_bytes(SIZE, SIZE, draw(symbol)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
