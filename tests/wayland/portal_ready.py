#!/usr/bin/python3
# Asks the ScreenCast portal once for TOKEN's source, without a dialog; exits
# 0 when it was granted. A backend started on demand may refuse while it is
# still setting up (and the portal then forgets the grant).
# usage: portal_ready.py SOURCE-TYPES TOKEN TIMEOUT
import random
import sys

from gi.repository import Gio, GLib

types, token, timeout = int(sys.argv[1]), sys.argv[2], float(sys.argv[3])
PORTAL, OBJECT, CAST = 'org.freedesktop.portal.Desktop', '/org/freedesktop/portal/desktop', 'org.freedesktop.portal.ScreenCast'
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
sender = bus.get_unique_name()[1:].replace('.', '_')
loop = GLib.MainLoop()


def request(method, signature, args, options):
    handle = 'ready%d' % random.randint(0, 1 << 30)
    path = '/org/freedesktop/portal/desktop/request/%s/%s' % (sender, handle)
    answer = {}

    def on_response(connection, name, object_path, interface, signal, parameters):
        answer['code'], answer['results'] = parameters.unpack()
        loop.quit()

    subscription = bus.signal_subscribe(None, 'org.freedesktop.portal.Request', 'Response', path, None, 0, on_response)
    options = dict(options, handle_token=GLib.Variant('s', handle))
    bus.call_sync(PORTAL, OBJECT, CAST, method, GLib.Variant(signature, tuple(args) + (options,)), None, 0, -1, None)
    # A dialog instead of an answer: no grant.
    timer = GLib.timeout_add(int(timeout * 1000), loop.quit)
    loop.run()
    if 'code' not in answer:
        sys.exit('no answer to ' + method)
    GLib.source_remove(timer)
    bus.signal_unsubscribe(subscription)
    return answer['code'], answer['results']


code, results = request('CreateSession', '(a{sv})', [], {'session_handle_token': GLib.Variant('s', 'ready%d' % random.randint(0, 1 << 30))})
session = results['session_handle']
code, _ = request('SelectSources', '(oa{sv})', [session], {'types': GLib.Variant('u', types), 'persist_mode': GLib.Variant('u', 2),
                                                           'restore_token': GLib.Variant('s', token)})
if code == 0:
    code, _ = request('Start', '(osa{sv})', [session, ''], {})
try:
    bus.call_sync(PORTAL, session, 'org.freedesktop.portal.Session', 'Close', None, None, 0, -1, None)
except GLib.Error:
    pass  # a refused session is closed already
sys.exit(0 if code == 0 else 'no grant: %d' % code)
