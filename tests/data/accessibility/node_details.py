#!/usr/bin/env python3
"""Looks through the desktop's accessibility tree for a node named argv[1] (waiting up to argv[2]
seconds) and prints "<role name>\t<name>\t<states>\t<value>": the states among checkable,
checked, indeterminate and pressed, comma-separated in that order ("-" for none), and the value
interface's "current minimum maximum" ("-" without one). Exit 0 when found, 1 when not, 2 when
pyatspi is missing."""
import sys
import time

try:
    import pyatspi
except ImportError:
    print("python3-pyatspi is not installed", file=sys.stderr)
    sys.exit(2)

wanted = sys.argv[1]
deadline = time.monotonic() + float(sys.argv[2] if len(sys.argv) > 2 else 10)
STATES = [("checkable", pyatspi.STATE_CHECKABLE), ("checked", pyatspi.STATE_CHECKED),
          ("indeterminate", pyatspi.STATE_INDETERMINATE), ("pressed", pyatspi.STATE_PRESSED)]


def search(node, depth):
    if node is None or depth > 32:
        return None
    try:
        if node.name == wanted:
            return node
        for i in range(node.childCount):
            found = search(node.getChildAtIndex(i), depth + 1)
            if found is not None:
                return found
    except Exception:  # a node that went while we looked
        return None
    return None


def value_of(node):
    try:
        v = node.queryValue()
    except Exception:
        return "-"
    return f"{v.currentValue:g} {v.minimumValue:g} {v.maximumValue:g}"


while True:
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        found = search(app, 0)
        if found is not None:
            states = found.getState()
            held = [name for name, s in STATES if states.contains(s)]
            print(f"{found.getRoleName()}\t{found.name}\t{','.join(held) or '-'}\t{value_of(found)}")
            sys.exit(0)
    if time.monotonic() > deadline:
        sys.exit(1)
    time.sleep(0.1)
