#!/usr/bin/python3
# Types keys into GNOME Shell through mutter's own remote-desktop interface,
# which asks no one. usage: remote_keys.py KEYSYM-HEX...  (ff1b Escape, ff09 Tab, ff0d Return)
import sys
import time

from gi.repository import Gio, GLib

NAME, PATH = 'org.gnome.Mutter.RemoteDesktop', '/org/gnome/Mutter/RemoteDesktop'
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
session = bus.call_sync(NAME, PATH, NAME, 'CreateSession', None, GLib.VariantType('(o)'), 0, -1, None).unpack()[0]


def call(method, args=None):
    bus.call_sync(NAME, session, NAME + '.Session', method, args, None, 0, -1, None)


call('Start')
for key in sys.argv[1:]:
    for pressed in (True, False):
        call('NotifyKeyboardKeysym', GLib.Variant('(ub)', (int(key, 16), pressed)))
    time.sleep(0.15)
call('Stop')
