#!/usr/bin/env python3
"""Renders the desktop's icons from the window icon's design in
res/icons/make_icons.py: PNGs at 16, 32, 48 and 256 pixels and a scalable
SVG, into packaging/icons/. Run again after the design changes:
python3 packaging/make_desktop_icons.py"""
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # leave no cache beside the design

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'res', 'icons'))
import make_icons  # noqa: E402

CONVERT = '/usr/bin/convert'  # Debian's ImageMagick; PATH may hold a stand-in
OUT = os.path.join(HERE, 'icons')


def png(cv, path, scale=1):
    with tempfile.TemporaryDirectory() as tmp:
        xpm = os.path.join(tmp, 'icon.xpm')
        make_icons.write_xpm(cv, 'icon', xpm)
        size = cv.size * scale
        # Nearest-neighbour keeps the pixel art sharp; -strip drops dates.
        subprocess.run([CONVERT, xpm, '-filter', 'point', '-resize', '%dx%d' % (size, size),
                        '-strip', path], check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    draw = make_icons.window_icon
    png(draw(16), os.path.join(OUT, 'quorvane-16.png'))
    png(draw(32), os.path.join(OUT, 'quorvane-32.png'))
    png(draw(48), os.path.join(OUT, 'quorvane-48.png'))
    # Drawn at 256 the one-pixel lines vanish; the 32-pixel design scaled 8x reads well.
    png(draw(32), os.path.join(OUT, 'quorvane-256.png'), scale=8)
    make_icons.write_svg(draw(32), os.path.join(OUT, 'quorvane.svg'))


if __name__ == '__main__':
    main()
