#!/usr/bin/env python3
"""Draws the HUD's and the screens' images as small PNG files.

Every picture is drawn from simple shapes (circles, rounded boxes, polygons,
thick lines) with 4 x 4 supersampling, so edges are smooth and each run writes
the same bytes. The PNG writer is this file's own (zlib and struct only).

One colour scheme for the whole interface, used by every image here and by
the layouts in assets/xml/ui (their COLOUR attributes use the same values):

  INK        #1E2A3A  borders, outlines, text on light panels
  PAPER      #F6EEDC  panel bodies
  PAPER_DARK #E4D6B8  rows and wells inside panels
  SLATE      #34465E  counters' digit wells, dark panels
  TEAL       #2A9D8F  action buttons (Run, Play, OK, Continue)
  AMBER      #F2A541  tabs, energy, highlights
  CORAL      #E4572E  jerk points, Reset, warnings
  LEAF       #5BA84A  check marks, good results
  MIST       #9AA5B1  switched-off toggles
  WHITE      #FFFFFF  text and glyphs on buttons and tabs

Usage: make_images.py OUTPUT_FOLDER    writes every file into the folder
       make_images.py --list           prints the file names, one per line
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from png_writer import png_bytes  # noqa: E402

INK = (0x1E, 0x2A, 0x3A)
PAPER = (0xF6, 0xEE, 0xDC)
PAPER_DARK = (0xE4, 0xD6, 0xB8)
SLATE = (0x34, 0x46, 0x5E)
TEAL = (0x2A, 0x9D, 0x8F)
AMBER = (0xF2, 0xA5, 0x41)
CORAL = (0xE4, 0x57, 0x2E)
LEAF = (0x5B, 0xA8, 0x4A)
MIST = (0x9A, 0xA5, 0xB1)
WHITE = (0xFF, 0xFF, 0xFF)
WOOD = (0xB0, 0x74, 0x3C)

SUB = 4  # supersamples per axis


def shade(colour, factor):
    """Lighter (factor > 1) or darker (factor < 1) version of a colour."""
    if factor >= 1.0:
        return tuple(min(255, int(round(c + (255 - c) * (factor - 1.0)))) for c in colour)
    return tuple(int(round(c * factor)) for c in colour)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


# ---------------------------------------------------------------------------
# PNG output



# ---------------------------------------------------------------------------
# Canvas: y grows downwards in pixel space, (0, 0) is the top-left corner.


class Canvas:
    def __init__(self, width, height, background=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.px = [[list(background) for _ in range(width)] for _ in range(height)]

    def _blend(self, x, y, colour, coverage):
        if coverage <= 0.0:
            return
        r, g, b = colour[:3]
        alpha = (colour[3] / 255.0 if len(colour) > 3 else 1.0) * coverage
        dst = self.px[y][x]
        da = dst[3] / 255.0
        out_a = alpha + da * (1.0 - alpha)
        if out_a <= 0.0:
            return
        for i, c in enumerate((r, g, b)):
            dst[i] = int(round((c * alpha + dst[i] * da * (1.0 - alpha)) / out_a))
        dst[3] = int(round(out_a * 255.0))

    def fill(self, inside, colour, box=None):
        """Paints every pixel by the share of its subsamples for which inside(x, y) holds."""
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SUB):
                    for sx in range(SUB):
                        if inside(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB):
                            hits += 1
                self._blend(px, py, colour, hits / (SUB * SUB))

    def circle(self, cx, cy, r, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour, (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1))

    def ring(self, cx, cy, r_out, r_in, colour):
        self.fill(lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out, colour,
                  (cx - r_out - 1, cy - r_out - 1, cx + r_out + 1, cy + r_out + 1))

    def rounded(self, x0, y0, x1, y1, radius, colour):
        def inside(x, y):
            if x < x0 or x > x1 or y < y0 or y > y1:
                return False
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
        self.fill(inside, colour, (x0 - 1, y0 - 1, x1 + 1, y1 + 1))

    def polygon(self, points, colour):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(x, y):
            hit = False
            n = len(points)
            for i in range(n):
                ax, ay = points[i]
                bx, by = points[(i + 1) % n]
                if (ay > y) != (by > y):
                    cross = ax + (y - ay) * (bx - ax) / (by - ay)
                    if x < cross:
                        hit = not hit
            return hit
        self.fill(inside, colour, (min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1))

    def line(self, ax, ay, bx, by, width, colour):
        """A thick line with round caps."""
        r = width / 2.0
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
            qx, qy = ax + t * dx, ay + t * dy
            return (x - qx) ** 2 + (y - qy) ** 2 <= r * r
        self.fill(inside, colour, (min(ax, bx) - r - 1, min(ay, by) - r - 1, max(ax, bx) + r + 1, max(ay, by) + r + 1))

    def polyline(self, points, width, colour):
        for a, b in zip(points, points[1:]):
            self.line(a[0], a[1], b[0], b[1], width, colour)

    def png(self):
        return png_bytes(self.width, self.height, self.px)


def outlined_polygon(c, points, fill, outline, width):
    """A polygon with a rounded outline of the given width around it."""
    c.polyline(points + [points[0]], width * 2.0, outline)
    c.polygon(points, outline)
    # Shrink towards the centroid for the fill.
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    inner = []
    for x, y in points:
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy) or 1.0
        inner.append((x - dx / d * width * 0.9, y - dy / d * width * 0.9))
    c.polygon(inner, fill)


# ---------------------------------------------------------------------------
# Flat pieces of the interface: stretched by the layouts, so they are small.


def solid(colour, alpha=255, size=4):
    c = Canvas(size, size, colour + (alpha,))
    return c


def gradient(top, bottom, width=8, height=64):
    """A vertical gradient; buttons stretch it (smaller than its height, so it is minified smoothly)."""
    c = Canvas(width, height)
    for y in range(height):
        col = mix(top, bottom, y / (height - 1))
        for x in range(width):
            c.px[y][x] = list(col) + [255]
    return c


def tab_handle(colour):
    """The handle of a sliding tab: rounded on top, square at the bottom (that half hides under the page)."""
    w, h = 64, 56
    c = Canvas(w, h)
    c.rounded(0.5, 0.5, w - 0.5, h + 12, 12, INK)
    c.rounded(2.5, 2.5, w - 2.5, h + 12, 10, colour)
    return c


# ---------------------------------------------------------------------------
# Glyphs on tabs (white, drawn in a 24 x 24 box)


def glyph_canvas():
    return Canvas(24, 24)


def glyph_controls():
    """Two shoe prints, one step ahead of the other: the walker's own controls."""
    c = glyph_canvas()
    for ox, oy in ((3.0, 8.0), (13.0, 1.5)):
        c.rounded(ox, oy, ox + 7.5, oy + 9.5, 3.7, WHITE)
        c.rounded(ox + 1.2, oy + 11.0, ox + 6.3, oy + 14.5, 2.2, WHITE)
    return c


def glyph_settings():
    """A cog."""
    c = glyph_canvas()
    cx, cy = 12.0, 12.0
    for i in range(8):
        a = i * math.pi / 4.0
        c.line(cx + math.cos(a) * 6.0, cy + math.sin(a) * 6.0, cx + math.cos(a) * 10.0, cy + math.sin(a) * 10.0, 4.2,
               WHITE)
    c.circle(cx, cy, 7.8, WHITE)
    c.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= 3.2 ** 2, (0, 0, 0, 0))
    # Punch the hole: paint it fully transparent.
    for py in range(24):
        for px in range(24):
            d = math.hypot(px + 0.5 - cx, py + 0.5 - cy)
            if d < 3.0:
                c.px[py][px][3] = 0
            elif d < 4.0:
                c.px[py][px][3] = int(c.px[py][px][3] * (d - 3.0))
    return c


def glyph_map():
    """A folded map with a pin."""
    c = glyph_canvas()
    panels = [
        [(2, 6), (8, 3), (8, 20), (2, 23)],
        [(8, 3), (16, 6), (16, 23), (8, 20)],
        [(16, 6), (22, 3), (22, 20), (16, 23)],
    ]
    for i, p in enumerate(panels):
        c.polygon(p, WHITE if i != 1 else (255, 255, 255, 200))
    c.circle(12, 9, 4.2, CORAL)
    c.polygon([(8.6, 10.5), (15.4, 10.5), (12, 17)], CORAL)
    c.circle(12, 9, 1.6, WHITE)
    return c


def glyph_collections():
    """A satchel."""
    c = glyph_canvas()
    c.ring(12, 8, 6, 3.8, WHITE)
    c.rounded(2.5, 8, 21.5, 22, 3.5, WHITE)
    c.rounded(9.5, 12, 14.5, 16, 1.2, AMBER)
    return c


def glyph_info():
    """A letter i in a ring."""
    c = glyph_canvas()
    c.ring(12, 12, 11, 8.8, WHITE)
    c.circle(12, 7.2, 1.8, WHITE)
    c.rounded(10.4, 10, 13.6, 18, 1.2, WHITE)
    return c


# ---------------------------------------------------------------------------
# Icons


def icon_gravy():
    """Energy: a steaming gravy boat on an amber coin (32 x 32)."""
    c = Canvas(32, 32)
    c.circle(16, 16, 15.5, INK)
    c.circle(16, 16, 13.8, AMBER)
    c.circle(16, 16, 11.5, shade(AMBER, 1.25))
    # The boat.
    c.polygon([(6.5, 17), (25.5, 17), (22, 24), (10, 24)], WOOD)
    c.polygon([(25.5, 17), (29, 14.5), (27, 18.5)], WOOD)
    c.rounded(6, 16, 26, 18.2, 1.0, shade(WOOD, 0.7))
    # Steam.
    for x in (11.5, 16, 20.5):
        c.polyline([(x, 14), (x - 1.3, 11.5), (x + 0.3, 9), (x - 1.0, 6.5)], 1.6, WHITE)
    return c


def icon_run():
    """Run: a teal badge with a white double chevron and speed lines (64 x 64)."""
    c = Canvas(64, 64)
    c.circle(32, 32, 31.5, INK)
    c.circle(32, 32, 28.5, TEAL)
    c.circle(32, 32, 24, shade(TEAL, 1.15))
    for ox in (0, 13):
        c.polyline([(22 + ox, 19), (34 + ox, 32), (22 + ox, 45)], 6.5, WHITE)
    for y, x0 in ((24, 9), (32, 6), (40, 9)):
        c.line(x0, y, x0 + 8, y, 3.0, WHITE)
    return c


def checkmark():
    """A green tick with an ink rim (24 x 24)."""
    c = Canvas(24, 24)
    pts = [(4, 13), (9.5, 18.5), (20, 5.5)]
    c.polyline(pts, 6.5, INK)
    c.polyline(pts, 3.6, LEAF)
    return c


def offscreen_arrow():
    """An amber arrow pointing along +x, the way the waypoint overlay turns it (32 x 32)."""
    c = Canvas(32, 32)
    pts = [(3, 11), (17, 11), (17, 4), (30, 16), (17, 28), (17, 21), (3, 21)]
    outlined_polygon(c, pts, AMBER, INK, 1.6)
    return c


def item_city_pass():
    """A transit card: teal with a white band, a star and a chip (48 x 48)."""
    c = Canvas(48, 48)
    c.rounded(3, 9, 45, 39, 5, INK)
    c.rounded(5, 11, 43, 37, 3.5, TEAL)
    c.rounded(5, 16, 43, 21, 0.5, WHITE)
    c.rounded(9, 26, 17, 33, 1.5, AMBER)
    star = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = 6.0 if i % 2 == 0 else 2.6
        star.append((33 + math.cos(a) * r, 29.5 + math.sin(a) * r))
    c.polygon(star, WHITE)
    return c


def item_energy_bar():
    """A wrapped snack bar, tilted (48 x 48)."""
    c = Canvas(48, 48)
    ang = -math.pi / 6

    def rot(x, y):
        x, y = x - 24, y - 24
        return (24 + x * math.cos(ang) - y * math.sin(ang), 24 + x * math.sin(ang) + y * math.cos(ang))
    body = [rot(6, 17), rot(42, 17), rot(42, 31), rot(6, 31)]
    outlined_polygon(c, body, AMBER, INK, 1.8)
    band = [rot(17, 18.5), rot(31, 18.5), rot(31, 29.5), rot(17, 29.5)]
    c.polygon(band, CORAL)
    # Crimped ends.
    for x in (6, 42):
        for i in range(4):
            y0 = 17 + i * 3.5
            c.line(*rot(x, y0 + 0.5), *rot(x + (-2.2 if x == 6 else 2.2), y0 + 1.75), 1.4, INK)
    bolt = [rot(25.5, 20), rot(21.5, 24.5), rot(24, 24.5), rot(22.5, 28.5), rot(26.5, 23.5), rot(24, 23.5)]
    c.polygon(bolt, WHITE)
    return c


def item_step_stool():
    """A small wooden step stool (48 x 48)."""
    c = Canvas(48, 48)
    # Legs.
    c.line(12, 24, 8, 43, 5.5, INK)
    c.line(36, 24, 40, 43, 5.5, INK)
    c.line(12, 24, 8, 43, 3.0, shade(WOOD, 0.8))
    c.line(36, 24, 40, 43, 3.0, shade(WOOD, 0.8))
    c.line(10, 35, 38, 35, 3.5, INK)
    c.line(10, 35, 38, 35, 1.6, shade(WOOD, 0.8))
    # Seat.
    c.rounded(5, 17, 43, 26, 3, INK)
    c.rounded(7, 19, 41, 24, 2, WOOD)
    c.rounded(9, 19.5, 39, 21, 0.8, shade(WOOD, 1.3))
    return c


# ---------------------------------------------------------------------------
# The catalogue: output path -> drawing function.

IMAGES = {
    # Named by the HUD's and the screens' code.
    "images/icon_gravy.png": icon_gravy,
    "images/icon_run.png": icon_run,
    "images/checkmark.png": checkmark,
    "textures/overlay_offscreen_arrow.png": offscreen_arrow,
    # Item icons named by xml/pieces.xml.
    "textures/items/city_pass.png": item_city_pass,
    "textures/items/energy_bar.png": item_energy_bar,
    "textures/items/step_stool.png": item_step_stool,
    # Flat pieces the layouts stretch.
    "images/ui/ink.png": lambda: solid(INK),
    "images/ui/paper.png": lambda: solid(PAPER),
    "images/ui/paper_dark.png": lambda: solid(PAPER_DARK),
    "images/ui/slate.png": lambda: solid(SLATE),
    "images/ui/shadow.png": lambda: solid(INK, 80),
    "images/ui/dim.png": lambda: solid(INK, 150),
    "images/ui/button_teal.png": lambda: gradient(shade(TEAL, 1.25), shade(TEAL, 0.85)),
    "images/ui/button_teal_down.png": lambda: gradient(shade(TEAL, 0.7), shade(TEAL, 0.9)),
    "images/ui/button_amber.png": lambda: gradient(shade(AMBER, 1.2), shade(AMBER, 0.85)),
    "images/ui/button_amber_down.png": lambda: gradient(shade(AMBER, 0.7), shade(AMBER, 0.9)),
    "images/ui/button_coral.png": lambda: gradient(shade(CORAL, 1.2), shade(CORAL, 0.85)),
    "images/ui/button_coral_down.png": lambda: gradient(shade(CORAL, 0.7), shade(CORAL, 0.9)),
    "images/ui/button_mist.png": lambda: gradient(shade(MIST, 1.2), shade(MIST, 0.85)),
    "images/ui/button_mist_down.png": lambda: gradient(shade(MIST, 0.7), shade(MIST, 0.9)),
    # Tab handles and their glyphs.
    "images/ui/tab_amber.png": lambda: tab_handle(AMBER),
    "images/ui/tab_teal.png": lambda: tab_handle(TEAL),
    "images/ui/tab_amber_down.png": lambda: tab_handle(shade(AMBER, 0.8)),
    "images/ui/tab_teal_down.png": lambda: tab_handle(shade(TEAL, 0.8)),
    "images/ui/glyph_controls.png": glyph_controls,
    "images/ui/glyph_settings.png": glyph_settings,
    "images/ui/glyph_map.png": glyph_map,
    "images/ui/glyph_collections.png": glyph_collections,
    "images/ui/glyph_info.png": glyph_info,
}


def main(argv):
    if len(argv) == 2 and argv[1] == "--list":
        for name in IMAGES:
            print(name)
        return 0
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[1]
    for name, draw in IMAGES.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = draw().png()
        with open(path, "wb") as out:
            out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
