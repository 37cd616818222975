"""Reads the running window through AT-SPI as a screen reader does.

Starts the program given on a picture of its own, finds its frame on the
desktop, and checks that each control is there with its role and name, that
the options panel's controls are there only while it is open and the options
button says so, that pressing the options button through AT-SPI opens the
panel, and that a batch pressed through AT-SPI is heard: the bar's value
changes, the status bar's text changes to the outcome.
Exit status 0 when all holds, 1 with a line per failure, 77 when the
program's frame never reaches the registry (no bridge: skipped).
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

SKIP = 77
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def find_frame(name, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is None:
                continue
            for child_index in range(app.childCount):
                child = app.getChildAtIndex(child_index)
                if child is not None and child.name == name:
                    return child
        time.sleep(0.2)
    return None


def wait_until(condition, seconds=10):
    """Waits for the condition while the events that come are heard."""
    deadline = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def by_name(frame):
    """The children by name; of a name given twice (an option cell and its
    caption) the one that is no label."""
    named = {}
    for child in children(frame):
        if child is not None and (child.name not in named or role_of(named[child.name]) == "label"):
            named[child.name] = child
    return named


def role_of(accessible):
    return accessible.getRoleName()


def has_state(accessible, state):
    return accessible.getState().contains(state)


def check_controls(frame):
    expected = {
        "Drive": "combo box",
        "Folders": "list",
        "Pictures": "list",
        "Options": "push button",
        "Help": "push button",
        "Convert": "push button",
        "Delete": "push button",
        "Refresh": "push button",
        "Select all": "push button",
        "Close": "push button",
        "Info": "push button",
        "Status": "status bar",
        "Count": "label",
    }
    shown = by_name(frame)
    for name, role in expected.items():
        if name not in shown:
            fail("no control named %r among %s" % (name, sorted(shown)))
        elif role_of(shown[name]) != role:
            fail("%r is a %s, not a %s" % (name, role_of(shown[name]), role))
    bars = [c for c in pyatspi.findAllDescendants(frame, lambda a: a.getRole() == pyatspi.ROLE_PROGRESS_BAR)]
    if [bar.name for bar in bars] != ["Progress"]:
        fail("progress bars: %s" % [bar.name for bar in bars])
    elif bars[0].queryValue() is None:
        fail("the bar has no value")
    folders = shown.get("Folders")
    if folders is not None:
        names = [item.name for item in children(folders)]
        if not names or any(name != name.lstrip() for name in names[1:2]) or names[0] != "/":
            fail("folder items: %s" % names[:5])


def check_panel(frame):
    options = by_name(frame).get("Options")
    if options is None:
        return
    if not has_state(options, pyatspi.STATE_EXPANDABLE) or has_state(options, pyatspi.STATE_EXPANDED):
        fail("folded: the options button is not expandable and collapsed")
    if "Save" in by_name(frame) or "New width:" in by_name(frame):
        fail("folded: the panel's controls are there: %s" % sorted(by_name(frame)))
    action = options.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail("the options button has no press action: %s" % names)
        return
    action.doAction(names.index("Press"))
    if not wait_until(lambda: has_state(options, pyatspi.STATE_EXPANDED)):
        fail("opened: the options button does not say expanded")
    shown = by_name(frame)
    for name, role in {"New width:": "text", "Save": "push button", "Use an existing folder:": "radio button",
                       "skip pictures that are already smaller.": "check box"}.items():
        if name not in shown:
            fail("opened: no %r among %s" % (name, sorted(shown)))
        elif role_of(shown[name]) != role:
            fail("opened: %r is a %s, not a %s" % (name, role_of(shown[name]), role))


def check_batch(frame):
    heard = []

    def hear(event):
        heard.append((event.type, event.source.name if event.source else "", str(event.any_data)))

    for kind in ("object:text-changed:insert", "object:property-change:accessible-value"):
        pyatspi.Registry.registerEventListener(hear, kind)
    convert = by_name(frame).get("Convert")
    if convert is None:
        return
    action = convert.queryAction()
    action.doAction([action.getName(i) for i in range(action.nActions)].index("Press"))
    status = by_name(frame).get("Status")

    def outcome():
        return any(kind.startswith("object:text-changed") and name == "Status" and "Pictures converted: 1" in data
                   for kind, name, data in heard)

    if not wait_until(outcome, 60):
        fail("the outcome was not heard; heard: %s" % heard)
    if not any(kind == "object:property-change:accessible-value" and name == "Progress" for kind, name, _ in heard):
        fail("the bar's value changes were not heard; heard: %s" % heard)
    if status is not None and "Pictures converted: 1" not in status.description:
        fail("the status bar tells %r" % status.description)


def write_bmp(path, width=64, height=48):
    """A plain 24-bit BMP picture."""
    row = (width * 3 + 3) & ~3
    size = 54 + row * height
    header = b"BM" + size.to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little")
    info = ((40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little")
            + (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(4) + (row * height).to_bytes(4, "little")
            + bytes(16))
    with open(path, "wb") as out:
        out.write(header + info + bytes([0, 128, 128]) * width * height if row == width * 3
                  else header + info + (bytes([0, 128, 128]) * width + bytes(row - width * 3)) * height)


def main():
    # Beside the program's own copy of its folder, which the calling script removes.
    pictures = os.path.join(os.getcwd(), "pictures")
    os.mkdir(pictures)
    picture = os.path.join(pictures, "a.bmp")
    write_bmp(picture)
    program = subprocess.Popen([sys.argv[1], picture], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        frame = find_frame("Orvek - Skalvo")
        if frame is None:
            print("the window never reached the AT-SPI registry: skipped")
            return SKIP
        if role_of(frame) != "frame":
            fail("the window is a %s, not a frame" % role_of(frame))
        check_controls(frame)
        check_panel(frame)
        check_batch(frame)
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
