#!/usr/bin/env python3
"""Draws the program's own icons (the tool-bar buttons' fallbacks when the
desktop's icon theme has none, and the window icon) as PNG files in
src/workspace/icons/, and writes src/workspace/icons.qrc listing them.

Every icon is drawn on a 24 x 24 grid of units and rendered at several pixel
sizes with 4 x 4 samples per pixel. Plain Python: run it again after changing
a drawing (python3 scripts/make_icons.py) and commit the PNG files.
"""
import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "workspace", "icons")
SS = 4  # samples per pixel along each axis

INK = (64, 64, 64, 255)
PAPER = (255, 255, 255, 255)
BLUE = (58, 120, 200, 255)
LIGHT_BLUE = (170, 205, 240, 255)
YELLOW = (232, 184, 74, 255)
DARK_YELLOW = (196, 146, 40, 255)
GREEN = (76, 175, 80, 255)
RED = (217, 83, 79, 255)
ORANGE = (240, 160, 48, 255)
GREY = (150, 150, 150, 255)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.scale = size / 24.0
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    # Coverage of a shape: a set of sample indices, filled by primitives.
    def _samples(self, x0, y0, x1, y1):
        n = self.size * SS
        s = self.scale * SS
        i0 = max(0, int(math.floor(x0 * s)))
        i1 = min(n - 1, int(math.ceil(x1 * s)))
        j0 = max(0, int(math.floor(y0 * s)))
        j1 = min(n - 1, int(math.ceil(y1 * s)))
        for j in range(j0, j1 + 1):
            y = (j + 0.5) / s
            for i in range(i0, i1 + 1):
                yield i, j, (i + 0.5) / s, y

    def paint(self, mask, colour):
        n = self.size * SS
        counts = {}
        for k in mask:
            i, j = k % n, k // n
            p = (j // SS) * self.size + i // SS
            counts[p] = counts.get(p, 0) + 1
        r, g, b, a = colour
        for p, c in counts.items():
            alpha = a / 255.0 * c / (SS * SS)
            dst = self.px[p]
            out_a = alpha + dst[3] * (1 - alpha)
            if out_a <= 0:
                continue
            for ch, v in enumerate((r, g, b)):
                dst[ch] = (v * alpha + dst[ch] * dst[3] * (1 - alpha)) / out_a
            dst[3] = out_a

    # ---- primitives adding samples to a mask ----
    def poly_mask(self, pts, mask):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        n = self.size * SS
        m = len(pts)
        for i, j, x, y in self._samples(min(xs), min(ys), max(xs), max(ys)):
            inside = False
            for k in range(m):
                ax, ay = pts[k]
                bx, by = pts[(k + 1) % m]
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    inside = not inside
            if inside:
                mask.add(j * n + i)

    def circle_mask(self, cx, cy, r, mask, r_in=0.0):
        n = self.size * SS
        for i, j, x, y in self._samples(cx - r, cy - r, cx + r, cy + r):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if r_in * r_in <= d <= r * r:
                mask.add(j * n + i)

    def segment_mask(self, a, b, w, mask):
        n = self.size * SS
        h = w / 2.0
        (ax, ay), (bx, by) = a, b
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy
        for i, j, x, y in self._samples(min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h):
            t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
            if (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= h * h:
                mask.add(j * n + i)

    # ---- drawing ----
    def poly(self, pts, fill=None, outline=None, w=1.0):
        if fill:
            m = set()
            self.poly_mask(pts, m)
            self.paint(m, fill)
        if outline:
            self.line(pts + [pts[0]], outline, w)

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, w=1.0):
        self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], fill, outline, w)

    def circle(self, cx, cy, r, fill=None, outline=None, w=1.0):
        if fill:
            m = set()
            self.circle_mask(cx, cy, r, m)
            self.paint(m, fill)
        if outline:
            m = set()
            self.circle_mask(cx, cy, r + w / 2, m, max(0.0, r - w / 2))
            self.paint(m, outline)

    def line(self, pts, colour, w=1.0):
        m = set()
        for a, b in zip(pts, pts[1:]):
            self.segment_mask(a, b, w, m)
        self.paint(m, colour)

    def arc(self, cx, cy, r, a0, a1, colour, w=1.5, steps=24):
        pts = [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * k / steps)),
                cy - r * math.sin(math.radians(a0 + (a1 - a0) * k / steps))) for k in range(steps + 1)]
        self.line(pts, colour, w)
        return pts

    def png(self, path):
        raw = bytearray()
        for y in range(self.size):
            raw.append(0)
            for x in range(self.size):
                r, g, b, a = self.px[y * self.size + x]
                raw += bytes((int(round(r)), int(round(g)), int(round(b)), int(round(a * 255))))

        def chunk(kind, data):
            c = struct.pack(">I", len(data)) + kind + data
            return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        head = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
                    + chunk(b"IEND", b""))


# ---- shared pieces ----

def arrow_head(c, tip, direction, colour, size=3.0):
    """A filled triangle pointing along direction (degrees, 0 = right, 90 = up)."""
    a = math.radians(direction)
    ux, uy = math.cos(a), -math.sin(a)
    bx, by = tip[0] - ux * size, tip[1] - uy * size
    px, py = -uy * size * 0.6, ux * size * 0.6
    c.poly([tip, (bx + px, by + py), (bx - px, by - py)], colour)


def page(c, x0=5, y0=2, x1=19, y1=22, fold=5):
    c.poly([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], PAPER, INK, 1.0)
    c.poly([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], LIGHT_BLUE, INK, 1.0)


def window(c, x0, y0, x1, y1):
    c.rect(x0, y0, x1, y1, PAPER, INK, 1.0)
    c.rect(x0, y0, x1, y0 + 3, BLUE)
    c.rect(x0, y0, x1, y1, None, INK, 1.0)


def table(c, x0, y0, x1, y1, rows=4, cols=3, mark=None):
    c.rect(x0, y0, x1, y1, PAPER)
    h = (y1 - y0) / rows
    c.rect(x0, y0, x1, y0 + h, LIGHT_BLUE)
    if mark is not None:
        c.rect(x0, y0 + h * mark, x1, y0 + h * (mark + 1), YELLOW)
    for r in range(1, rows):
        c.line([(x0, y0 + h * r), (x1, y0 + h * r)], GREY, 0.8)
    for k in range(1, cols):
        x = x0 + (x1 - x0) * k / cols
        c.line([(x, y0), (x, y1)], GREY, 0.8)
    c.rect(x0, y0, x1, y1, None, INK, 1.0)


def elastic_grid(c, x0, y0, x1, y1, colour=BLUE, w=1.0, n=4, bend=2.0):
    """A bent net: the picture of an elastic map."""
    def point(u, v):
        x = x0 + (x1 - x0) * u
        y = y0 + (y1 - y0) * v - bend * math.sin(math.pi * u) * (1 - 0.5 * v)
        return x, y

    for k in range(n + 1):
        c.line([point(k / n, t / 8) for t in range(9)], colour, w)
        c.line([point(t / 8, k / n) for t in range(9)], colour, w)


def magnifier(c, cx, cy, r, plus=False):
    c.circle(cx, cy, r, (230, 240, 250, 255), INK, 1.6)
    d = r / math.sqrt(2)
    c.line([(cx + d + 0.5, cy + d + 0.5), (cx + d + 5, cy + d + 5)], INK, 2.6)
    if plus:
        c.line([(cx - r / 2, cy), (cx + r / 2, cy)], INK, 1.4)
        c.line([(cx, cy - r / 2), (cx, cy + r / 2)], INK, 1.4)


def small_folder(c):
    c.poly([(1, 15), (5, 15), (6, 16), (11, 16), (11, 23), (1, 23)], YELLOW, DARK_YELLOW, 0.8)


# ---- the icons ----

def icon_new(c):
    page(c)
    c.line([(13, 15), (20, 15)], GREEN, 2.0)
    c.line([(16.5, 11.5), (16.5, 18.5)], GREEN, 2.0)


def icon_open(c):
    c.poly([(2, 5), (9, 5), (11, 7), (20, 7), (20, 20), (2, 20)], DARK_YELLOW, INK, 1.0)
    c.poly([(5, 11), (23, 11), (20, 20), (2, 20)], YELLOW, INK, 1.0)


def icon_save(c):
    c.poly([(3, 3), (18, 3), (21, 6), (21, 21), (3, 21)], BLUE, INK, 1.0)
    c.rect(6, 3, 17, 10, PAPER, INK, 0.8)
    c.rect(13, 4.5, 15.5, 8.5, BLUE)
    c.rect(6, 14, 18, 21, LIGHT_BLUE, INK, 0.8)


def icon_cascade(c):
    window(c, 2, 2, 15, 13)
    window(c, 6, 6, 19, 17)
    window(c, 10, 10, 23, 22)


def icon_tilehor(c):
    window(c, 2, 2, 22, 11)
    window(c, 2, 13, 22, 22)


def icon_tilevert(c):
    window(c, 2, 2, 11, 22)
    window(c, 13, 2, 22, 22)


def icon_tablemap(c):
    table(c, 1, 1, 11, 10, rows=3, cols=2)
    c.rect(12, 13, 23, 23, PAPER, INK, 1.0)
    elastic_grid(c, 13.5, 15.5, 21.5, 21.5, BLUE, 0.8, n=3, bend=1.5)
    c.arc(12, 12, 7, 20, 80, INK, 1.4)
    arrow_head(c, (19.5, 10.5), -80, INK, 3)
    c.arc(12, 12, 7, 200, 260, INK, 1.4)
    arrow_head(c, (4.5, 13.5), 100, INK, 3)


def icon_help(c):
    c.circle(12, 12, 10, BLUE, INK, 1.0)
    pts = c.arc(12, 9.3, 3.6, 160, -60, PAPER, 2.4)
    c.line([pts[-1], (12, 14.5)], PAPER, 2.4)
    c.circle(12, 18, 1.5, PAPER)


def icon_wizard(c):
    c.line([(3, 21), (14, 10)], INK, 2.4)
    c.line([(12, 12), (14, 10)], PAPER, 1.2)
    star = []
    for k in range(10):
        r = 6 if k % 2 == 0 else 2.6
        a = math.radians(90 + k * 36)
        star.append((17 + r * math.cos(a), 7 - r * math.sin(a)))
    c.poly(star, YELLOW, DARK_YELLOW, 0.8)


def icon_seeit(c):
    top = [(2 + 20 * t / 12, 12 - 7 * math.sin(math.pi * t / 12)) for t in range(13)]
    bottom = [(22 - 20 * t / 12, 12 + 7 * math.sin(math.pi * t / 12)) for t in range(13)]
    c.poly(top + bottom[1:-1], PAPER, INK, 1.2)
    c.circle(12, 12, 4.5, BLUE)
    c.circle(12, 12, 2, INK)
    c.circle(13.3, 10.7, 0.9, PAPER)


def icon_automap(c):
    elastic_grid(c, 2, 6, 15, 21, BLUE, 1.0, n=3, bend=3)
    teeth = []
    for k in range(16):
        r = 6 if k % 2 == 0 else 4.6
        a = math.radians(k * 22.5 + 11.25)
        teeth.append((17 + r * math.cos(a), 8 - r * math.sin(a)))
    c.poly(teeth, ORANGE, INK, 0.8)
    c.circle(17, 8, 1.8, PAPER, INK, 0.8)


def icon_blank(c):
    for k in range(0, 20, 4):
        for x0, y0, x1, y1 in ((2 + k, 2, 4 + k, 2), (2 + k, 22, 4 + k, 22), (2, 2 + k, 2, 4 + k), (22, 2 + k, 22, 4 + k)):
            c.line([(x0, y0), (x1, y1)], GREY, 1.0)


def icon_select(c):
    c.poly([(6, 2), (6, 19), (10, 15), (13, 22), (16, 20.5), (13, 14), (19, 14)], PAPER, INK, 1.2)


def icon_rotate(c):
    c.arc(12, 12, 7.5, 120, 400, BLUE, 2.4)
    arrow_head(c, (12 + 7.5 * math.cos(math.radians(40)) + 1.5, 12 - 7.5 * math.sin(math.radians(40)) + 3.5),
               -60, BLUE, 5)
    c.circle(12, 12, 1.8, INK)


def icon_shift(c):
    c.line([(12, 4), (12, 20)], BLUE, 2.0)
    c.line([(4, 12), (20, 12)], BLUE, 2.0)
    arrow_head(c, (12, 1), 90, BLUE, 4.5)
    arrow_head(c, (12, 23), -90, BLUE, 4.5)
    arrow_head(c, (1, 12), 180, BLUE, 4.5)
    arrow_head(c, (23, 12), 0, BLUE, 4.5)


def icon_scale(c):
    magnifier(c, 10, 10, 6.5)
    c.line([(7, 13), (13, 7)], BLUE, 1.4)
    arrow_head(c, (14, 6), 45, BLUE, 3)
    arrow_head(c, (6, 14), 225, BLUE, 3)


def icon_zoom(c):
    magnifier(c, 10, 10, 6.5, plus=True)


def icon_sync(c):
    c.arc(12, 12, 7.5, 30, 160, GREEN, 2.2)
    arrow_head(c, (3.5, 13), -100, GREEN, 4.5)
    c.arc(12, 12, 7.5, 210, 340, GREEN, 2.2)
    arrow_head(c, (20.5, 11), 80, GREEN, 4.5)


def icon_tableselect(c):
    table(c, 2, 3, 20, 20, rows=5, cols=3, mark=2)
    c.poly([(15, 11), (15, 22), (17.5, 19.5), (19.5, 23.5), (21, 22.8), (19.2, 19), (22.5, 19)], PAPER, INK, 1.0)


def icon_weights(c):
    c.circle(12, 7, 4, None, INK, 2.0)
    c.poly([(6, 10), (18, 10), (21, 21), (3, 21)], INK)
    c.rect(8, 14, 16, 17, GREY)


def icon_tableanalize(c):
    for cx, cy, col in ((7, 7, RED), (17, 8, GREEN), (10, 17, BLUE)):
        c.circle(cx, cy, 5, None, GREY, 0.8)
        for dx, dy in ((-2, -1), (1.5, -2), (0, 1.5), (2, 1.5), (-1.8, 2)):
            c.circle(cx + dx, cy + dy, 1.2, col)


def icon_statistic(c):
    c.line([(3, 2), (3, 21), (22, 21)], INK, 1.2)
    for x, h, col in ((5, 8, BLUE), (9.5, 14, GREEN), (14, 10, ORANGE), (18.5, 5, RED)):
        c.rect(x, 20.4 - h, x + 3, 20.4, col, INK, 0.6)


def icon_annotate(c):
    c.line([(8, 16), (3, 22)], INK, 1.4)
    c.poly([(8, 8), (16, 16), (13, 17), (7, 11)], GREY, INK, 0.8)
    c.circle(14.5, 8.5, 5, RED, INK, 1.0)
    c.circle(13, 7, 1.4, (245, 170, 165, 255))


def icon_mapanalyze(c):
    elastic_grid(c, 2, 8, 22, 22, BLUE, 1.0, n=4, bend=4)
    c.line([(2, 8), (7, 3), (12, 6), (17, 2), (22, 5)], RED, 1.6)


def icon_projpursuit(c):
    c.line([(2, 21), (22, 5)], INK, 1.4)
    for x, y in ((6, 7), (9, 12), (13, 6), (17, 16), (19, 11)):
        t = ((x - 2) * 20 + (y - 21) * -16) / (20 * 20 + 16 * 16)
        px, py = 2 + 20 * t, 21 - 16 * t
        c.line([(x, y), (px, py)], GREY, 0.7)
        c.circle(px, py, 1.1, RED)
        c.circle(x, y, 1.6, BLUE)


def icon_loadscript(c):
    page(c, 7, 1, 21, 19, 4)
    for y in (7, 10, 13):
        c.line([(10, y), (17, y)], GREY, 1.0)
    small_folder(c)


def icon_loadtable(c):
    table(c, 6, 2, 22, 17, rows=4, cols=3)
    small_folder(c)


def icon_loaddata(c):
    c.rect(6, 2, 22, 17, PAPER, INK, 1.0)
    for x, y, col in ((9, 6, RED), (12, 9, RED), (16, 6, GREEN), (19, 9, GREEN), (14, 13, BLUE), (18, 14, BLUE)):
        c.circle(x, y, 1.3, col)
    small_folder(c)


def icon_loadmap(c):
    c.rect(6, 2, 22, 17, PAPER, INK, 1.0)
    elastic_grid(c, 8, 6, 20, 15, BLUE, 0.8, n=3, bend=2)
    small_folder(c)


def icon_program(c):
    c.rect(1, 1, 23, 23, (245, 248, 252, 255), (40, 70, 120, 255), 1.0)
    elastic_grid(c, 3, 7, 21, 21, BLUE, 0.9, n=4, bend=4)
    for x, y, col in ((5, 5, RED), (8, 9, RED), (12, 4, GREEN), (16, 8, GREEN), (19, 5, ORANGE), (10, 14, ORANGE),
                      (15, 17, RED), (6, 18, GREEN)):
        c.circle(x, y, 1.4, col, INK, 0.4)


ICONS = {
    "new": icon_new, "open": icon_open, "save": icon_save, "cascade": icon_cascade,
    "tilehor": icon_tilehor, "tilevert": icon_tilevert, "tablemap": icon_tablemap, "help": icon_help,
    "wizard": icon_wizard, "seeit": icon_seeit, "automap": icon_automap, "blank": icon_blank,
    "select": icon_select, "rotate": icon_rotate, "shift": icon_shift, "scale": icon_scale,
    "zoom": icon_zoom, "sync": icon_sync, "tableselect": icon_tableselect, "weights": icon_weights,
    "objectanalysis": icon_tableanalize, "statistics": icon_statistic, "annotate": icon_annotate,
    "mapanalysis": icon_mapanalyze, "projpursuit": icon_projpursuit, "loadscript": icon_loadscript,
    "loadtable": icon_loadtable, "loaddata": icon_loaddata, "loadmap": icon_loadmap,
}
BUTTON_SIZES = (16, 24, 32)
PROGRAM_SIZES = (16, 24, 32, 48, 64, 128)


def main():
    os.makedirs(OUT, exist_ok=True)
    files = []
    jobs = [(name, draw, BUTTON_SIZES) for name, draw in ICONS.items()] + [("program", icon_program, PROGRAM_SIZES)]
    for name, draw, sizes in jobs:
        for size in sizes:
            c = Canvas(size)
            draw(c)
            file = "%s-%d.png" % (name, size)
            c.png(os.path.join(OUT, file))
            files.append(file)
    with open(os.path.join(ROOT, "src", "workspace", "icons.qrc"), "w", newline="\n") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/icons">\n')
        for file in files:
            f.write('  <file alias="%s">icons/%s</file>\n' % (file, file))
        f.write("</qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
