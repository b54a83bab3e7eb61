#!/usr/bin/env python3
"""Draws the program's icons and writes them as XPM (compiled in), SVG and
PNG (for the desktop). Run from anywhere: python3 res/icons/make_icons.py"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# The classic 16-colour palette, one XPM character each; ' ' is transparent.
PALETTE = {
    'k': '#000000', 'r': '#800000', 'g': '#008000', 'y': '#808000',
    'b': '#000080', 'm': '#800080', 'c': '#008080', 's': '#C0C0C0',
    'd': '#808080', 'R': '#FF0000', 'G': '#00FF00', 'Y': '#FFFF00',
    'B': '#0000FF', 'M': '#FF00FF', 'C': '#00FFFF', 'w': '#FFFFFF',
}


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[' '] * size for _ in range(size)]

    def put(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):  # inclusive corners
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def disc(self, cx, cy, r, c, ring=None):
        for y in range(self.size):
            for x in range(self.size):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                if d <= r:
                    self.put(x, y, ring if ring and d > r - 1 else c)


def monitor(cv, s):
    """A monitor on its stand; returns the screen's inner rectangle."""
    n = cv.size
    u = n / 32.0
    x0, y0, x1, y1 = 1, int(3 * u), n - 2, int(23 * u)
    cv.fill(x0, y0, x1, y1, 's')
    cv.frame(x0, y0, x1, y1, 'k')
    inner = (x0 + max(1, int(2 * u)), y0 + max(1, int(2 * u)),
             x1 - max(1, int(2 * u)), y1 - max(1, int(2 * u)))
    cv.fill(*inner, 'b')
    cv.frame(inner[0] - 1, inner[1] - 1, inner[2] + 1, inner[3] + 1, 'd')
    # neck and foot
    cx = n // 2
    cv.fill(cx - int(3 * u), y1 + 1, cx + int(3 * u) - 1, int(26 * u), 'd')
    cv.fill(cx - int(9 * u), int(27 * u), cx + int(9 * u) - 1, int(29 * u), 's')
    cv.frame(cx - int(9 * u), int(27 * u), cx + int(9 * u) - 1, int(29 * u), 'k')
    return inner


def window_icon(size):
    """129: the screen shows a web page with a picture on it."""
    cv = Canvas(size)
    ix0, iy0, ix1, iy1 = monitor(cv, size)
    u = size / 32.0
    # the page
    px0, py0, px1, py1 = ix0 + int(2 * u), iy0 + max(1, int(1 * u)), ix1 - int(2 * u), iy1
    cv.fill(px0, py0, px1, py1, 'w')
    # title bar line of the page
    cv.fill(px0 + 1, py0 + 1, px1 - 1, py0 + max(1, int(2 * u)), 'c')
    # the picture on the page: sky, sun, hill
    qx0, qy0 = px0 + max(1, int(2 * u)), py0 + max(2, int(4 * u))
    qx1, qy1 = px1 - max(1, int(2 * u)), py1 - max(1, int(2 * u))
    cv.fill(qx0, qy0, qx1, qy1, 'C')
    cv.fill(qx0, qy1 - max(1, int(3 * u)), qx1, qy1, 'g')
    if size >= 32:
        cv.disc(qx1 - 4, qy0 + 3, 2.2, 'Y')
        cv.fill(qx0 + 3, qy1 - 5, qx0 + 8, qy1 - 3, 'G')
    else:
        cv.put(qx1 - 1, qy0 + 1, 'Y')
    # a red "live" dot in the monitor's corner
    cv.disc(size - 4.5, 4.5 + (1 if size >= 32 else 0), 2.5 if size >= 32 else 1.6, 'R', 'r')
    return cv


def about_icon(size):
    """128: the same monitor with a globe: the page goes out to the web."""
    cv = Canvas(size)
    ix0, iy0, ix1, iy1 = monitor(cv, size)
    cx = (ix0 + ix1 + 1) / 2.0
    cy = (iy0 + iy1 + 1) / 2.0
    r = min(ix1 - ix0, iy1 - iy0) / 2.0 + 0.2
    cv.disc(cx, cy, r, 'C', 'w')
    if size >= 32:
        # meridian, equator and two parallels
        for y in range(int(cy - r) + 1, int(cy + r)):
            cv.put(int(cx), y, 'w')
        for x in range(int(cx - r) + 1, int(cx + r)):
            cv.put(x, int(cy), 'w')
        for dy in (-r / 2, r / 2):
            half = (r * r - dy * dy) ** 0.5
            for x in range(int(cx - half) + 1, int(cx + half)):
                cv.put(x, int(cy + dy), 'w')
        # two land masses
        cv.fill(int(cx - r / 2) - 1, int(cy - r / 2) + 1, int(cx) - 1, int(cy) - 1, 'g')
        cv.fill(int(cx) + 1, int(cy) + 1, int(cx + r / 2), int(cy + r / 2), 'g')
    else:
        cv.put(int(cx) - 1, int(cy) - 1, 'g')
        cv.put(int(cx), int(cy), 'g')
    return cv


GLYPHS = {
    '?': ["01110",
          "10001",
          "00001",
          "00010",
          "00100",
          "00000",
          "00100"],
    '!': ["00100",
          "00100",
          "00100",
          "00100",
          "00100",
          "00000",
          "00100"],
}


def glyph(cv, ch, x0, y0, scale, c):
    for gy, row in enumerate(GLYPHS[ch]):
        for gx, bit in enumerate(row):
            if bit == '1':
                cv.fill(x0 + gx * scale, y0 + gy * scale,
                        x0 + gx * scale + scale - 1, y0 + gy * scale + scale - 1, c)


def question_icon(size=32):
    """The message box's question mark: white on a blue disc."""
    cv = Canvas(size)
    cv.disc(16, 16, 15.5, 'B', 'b')
    glyph(cv, '?', 9, 6, 3, 'w')
    return cv


def exclamation_icon(size=32):
    """The message box's warning: black on a yellow triangle."""
    cv = Canvas(size)
    for y in range(2, 31):
        half = (y - 2) * 15.0 / 28.0
        for x in range(size):
            d = abs(x + 0.5 - 16)
            if d <= half:
                edge = d > half - 1.3 or y == 30
                cv.put(x, y, 'k' if edge else 'Y')
    glyph(cv, '!', 10, 9, 3, 'k')
    return cv


def write_xpm(cv, name, path):
    used = sorted({c for row in cv.px for c in row})
    lines = ['/* XPM */', 'static const char* const %s[] = {' % name,
             '"%d %d %d 1",' % (cv.size, cv.size, len(used))]
    for c in used:
        lines.append('"%s c %s",' % (c, 'None' if c == ' ' else PALETTE[c]))
    rows = ['"%s"' % ''.join(row) for row in cv.px]
    lines.append(',\n'.join(rows))
    lines.append('};')
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def write_svg(cv, path):
    n = cv.size
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
           'viewBox="0 0 %d %d" shape-rendering="crispEdges">' % (n, n, n, n)]
    for y, row in enumerate(cv.px):
        x = 0
        while x < n:
            c = row[x]
            run = 1
            while x + run < n and row[x + run] == c:
                run += 1
            if c != ' ':
                out.append('<rect x="%d" y="%d" width="%d" height="1" fill="%s"/>'
                           % (x, y, run, PALETTE[c]))
            x += run
    out.append('</svg>')
    with open(path, 'w') as f:
        f.write('\n'.join(out) + '\n')


def main():
    for number, draw in ((129, window_icon), (128, about_icon)):
        for size in (32, 16):
            cv = draw(size)
            base = os.path.join(HERE, 'icon_%d_%d' % (number, size))
            write_xpm(cv, 'icon_%d_%d' % (number, size), base + '.xpm')
            write_svg(cv, base + '.svg')
            subprocess.run(['/usr/bin/convert', base + '.xpm', base + '.png'], check=True)
    # The About box's icon drawn for 144 and 192 dpi, compiled in only.
    for size in (48, 64):
        write_xpm(about_icon(size), 'icon_128_%d' % size, os.path.join(HERE, 'icon_128_%d.xpm' % size))
    # The message boxes' icons are compiled in only.
    write_xpm(question_icon(), 'icon_question_32', os.path.join(HERE, 'icon_question_32.xpm'))
    write_xpm(exclamation_icon(), 'icon_exclamation_32',
              os.path.join(HERE, 'icon_exclamation_32.xpm'))


if __name__ == '__main__':
    main()
