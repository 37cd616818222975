"""Reads the running window through AT-SPI as a screen reader does.

Starts the program given, finds its frame on the desktop, and checks that each
control is there with its role and name, that the options panel's controls
are there only while it is open and the options button says so, and that
pressing the options button through AT-SPI opens the panel.
Exit status 0 when all holds, 1 with a line per failure, 77 when the
program's frame never reaches the registry (no bridge: skipped).
"""

import os
import subprocess
import sys
import time

import pyatspi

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
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def by_name(frame):
    return {child.name: child for child in children(frame) if child is not None}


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


def main():
    program = subprocess.Popen([sys.argv[1]], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        frame = find_frame("Orvek - Skalvo")
        if frame is None:
            print("the window never reached the AT-SPI registry: skipped")
            return SKIP
        if role_of(frame) != "frame":
            fail("the window is a %s, not a frame" % role_of(frame))
        check_controls(frame)
        check_panel(frame)
    finally:
        program.terminate()
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            program.kill()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
