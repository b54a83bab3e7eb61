#!/usr/bin/python3
# Answers a desktop's screen-sharing dialog as a person would, through the
# accessibility tree: picks the entry whose name holds ITEM (the first entry
# when ITEM is empty; the N-th, from 0, when ITEM is "#N", for entries that
# share one name), then presses BUTTON ("Share" or "Cancel").
# usage: answer_chooser.py APP DIALOG-TITLE ITEM BUTTON TIMEOUT [THINK]
# (THINK: seconds to look at the dialog before answering, as a person does)
# Prints what it saw; exits 0 once the button was pressed, 1 when no dialog
# came, 2 when the entry was not in it.
import sys
import time
import warnings

warnings.simplefilter('ignore')
import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib

app_name, title, want, button, timeout = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], float(sys.argv[5])
think = float(sys.argv[6]) if len(sys.argv) > 6 else 0
t0 = time.time()


def log(*words):
    print('%.2f' % (time.time() - t0), *words, flush=True)


def walk(node, depth=0):
    yield node
    if depth > 30:
        return
    try:
        count = node.get_child_count()
    except GLib.GError:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.GError:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def dialog():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_name() != app_name:
            continue
        for j in range(app.get_child_count()):
            try:
                frame = app.get_child_at_index(j)
                if frame is not None and frame.get_name() == title and showing(frame):
                    return frame
            except GLib.GError:
                pass
    return None


found = None
while found is None:
    found = dialog()
    if found is None:
        if time.time() - t0 > timeout:
            log('no dialog')
            sys.exit(1)
        time.sleep(0.1)
log('dialog')
time.sleep(think)

if button == 'Share':
    items = [n for n in walk(found) if n.get_role_name() == 'list item']
    log('entries', [i.get_name() for i in items])
    if want.startswith('#'):
        index = int(want[1:])
        item = items[index] if index < len(items) else None
    else:
        item = next((i for i in items if want in (i.get_name() or '')), None)
    if item is None:
        log('no entry', repr(want))
        sys.exit(2)
    parent = item.get_parent()
    selection = parent.get_selection_iface() if parent is not None else None
    if selection is None or not selection.select_child(item.get_index_in_parent()):
        actions = item.get_action_iface()
        if actions is not None and actions.get_n_actions() > 0:
            actions.do_action(0)
    log('picked', item.get_name())


def push_button():
    return next((n for n in walk(found) if n.get_role_name() == 'push button' and button in (n.get_name() or '')), None)


# The button becomes sensitive once an entry is picked.
end = time.time() + timeout
target = push_button()
while time.time() < end and (target is None or not target.get_state_set().contains(Atspi.StateType.SENSITIVE)):
    time.sleep(0.1)
    target = push_button()
if target is None:
    log('no button', button)
    sys.exit(2)
target.get_action_iface().do_action(0)
log('pressed', button)
