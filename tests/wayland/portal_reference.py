#!/usr/bin/python3
# A reference picture through the ScreenCast portal, independent of the
# program: a grant restored from TOKEN (no dialog), the stream recorded by
# GStreamer's PipeWire source into OUT.png.
# usage: portal_reference.py SOURCE-TYPES TOKEN OUT.png
import os
import random
import subprocess
import sys

from gi.repository import Gio, GLib

types, token, out = int(sys.argv[1]), sys.argv[2], sys.argv[3]
PORTAL, OBJECT, CAST = 'org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop', 'org.freedesktop.portal.ScreenCast'
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
sender = bus.get_unique_name()[1:].replace('.', '_')
loop = GLib.MainLoop()


def request(method, signature, args, options):
    handle = 'ref%d' % random.randint(0, 1 << 30)
    path = '/org/freedesktop/portal/desktop/request/%s/%s' % (sender, handle)
    answer = {}

    def on_response(connection, name, object_path, interface, signal, parameters):
        answer['code'], answer['results'] = parameters.unpack()
        loop.quit()

    subscription = bus.signal_subscribe(None, 'org.freedesktop.portal.Request', 'Response', path, None, 0, on_response)
    options = dict(options, handle_token=GLib.Variant('s', handle))
    bus.call_sync(PORTAL, OBJECT, CAST, method, GLib.Variant(signature, tuple(args) + (options,)), None, 0, -1, None)
    loop.run()
    bus.signal_unsubscribe(subscription)
    if answer['code'] != 0:
        sys.exit('%s answered %d' % (method, answer['code']))
    return answer['results']


session = request('CreateSession', '(a{sv})', [], {'session_handle_token': GLib.Variant('s', 'ref%d' % os.getpid())})['session_handle']
request('SelectSources', '(oa{sv})', [session], {'types': GLib.Variant('u', types), 'persist_mode': GLib.Variant('u', 2),
                                                 'restore_token': GLib.Variant('s', token)})
node = request('Start', '(osa{sv})', [session, ''], {})['streams'][0][0]
reply, fds = bus.call_with_unix_fd_list_sync(PORTAL, OBJECT, CAST, 'OpenPipeWireRemote',
                                             GLib.Variant('(oa{sv})', (session, {})), None, 0, -1, None, None)
fd = fds.get(reply.unpack()[0])
os.set_inheritable(fd, True)
# The first buffer: a still window sends no second one.
subprocess.run(['gst-launch-1.0', '-q', 'pipewiresrc', 'fd=%d' % fd, 'path=%d' % node, 'num-buffers=1', 'always-copy=true',
                '!', 'videoconvert', '!', 'pngenc', 'snapshot=false', '!', 'filesink', 'location=' + out],
               pass_fds=[fd], check=True, timeout=60)
