#!/usr/bin/env python3
"""Looks through the desktop's accessibility tree for a node named argv[1] (a name ending in "*":
one that begins with the rest) and prints
"<role name>\t<name>\t<x> <y> <width> <height>\t<states>\t<value>": screen coordinates ("- - - -"
for a node without a place, such as a live region); the states among checkable, checked,
indeterminate, pressed, expandable and expanded, comma-separated in that order ("-" for none);
the value interface's "current minimum maximum", else the text interface's text ("-" without
either). With argv[3] "text" it prints "<role name>\t<name>\t<text>\t<caret>\t<selection>"
instead, from the text interface (the selection "start end", "-" for none); with argv[3]
"description", "<role name>\t<name>\t<description>". With argv[1]
"--focused" it looks for the innermost focused node instead and adds a sixth field: the node's
ancestors, nearest first, as "<role name>:<name>" joined by "/". Waits up to argv[2] seconds for
the program to show it. Exit 0 when found, 1 when not, 2 when pyatspi is missing."""
import sys
import time

try:
    import pyatspi
except ImportError:
    print("python3-pyatspi is not installed", file=sys.stderr)
    sys.exit(2)

wanted = sys.argv[1]
# A name ending in "*" is a prefix: alerts and toasts name their whole text.
prefix = wanted[:-1] if wanted.endswith("*") and len(wanted) > 1 else None
text_mode = len(sys.argv) > 3 and sys.argv[3] == "text"
description_mode = len(sys.argv) > 3 and sys.argv[3] == "description"
focused_only = wanted == "--focused"
deadline = time.monotonic() + float(sys.argv[2] if len(sys.argv) > 2 else 10)
STATES = [("checkable", pyatspi.STATE_CHECKABLE), ("checked", pyatspi.STATE_CHECKED),
          ("indeterminate", pyatspi.STATE_INDETERMINATE), ("pressed", pyatspi.STATE_PRESSED),
          ("expandable", pyatspi.STATE_EXPANDABLE), ("expanded", pyatspi.STATE_EXPANDED)]


def search(node, depth):
    if node is None or depth > 32:
        return None
    try:
        if not focused_only and (node.name == wanted if prefix is None
                                 else (node.name or "").startswith(prefix)):
            return node
        for i in range(node.childCount):
            found = search(node.getChildAtIndex(i), depth + 1)
            if found is not None:
                return found
        # The innermost focused node: the active window itself holds the state too.
        if focused_only and node.getState().contains(pyatspi.STATE_FOCUSED):
            return node
    except Exception:  # a node that went while we looked
        return None
    return None


def value_of(node):
    try:
        v = node.queryValue()
        return f"{v.currentValue:g} {v.minimumValue:g} {v.maximumValue:g}"
    except Exception:
        pass
    try:  # a text field's or combo box's text
        return node.queryText().getText(0, -1) or "-"
    except Exception:
        return "-"


def text_of(node):
    try:
        t = node.queryText()
    except Exception:
        return "-\t-\t-"
    selection = "-"
    if t.getNSelections() > 0:
        start, end = t.getSelection(0)
        selection = f"{start} {end}"
    return f"{t.getText(0, -1)}\t{t.caretOffset}\t{selection}"


def dump(node, depth):
    if node is None or depth > 6:
        return
    try:
        print("  " * depth + f"{node.getRoleName()} {node.name!r} ({node.childCount})", file=sys.stderr)
        for i in range(node.childCount):
            dump(node.getChildAtIndex(i), depth + 1)
    except Exception as e:
        print("  " * depth + f"gone: {e}", file=sys.stderr)


while True:
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        found = search(app, 0)
        if found is not None and description_mode:
            print(f"{found.getRoleName()}\t{found.name}\t{found.description}")
            sys.exit(0)
        if found is not None and text_mode:
            print(f"{found.getRoleName()}\t{found.name}\t{text_of(found)}")
            sys.exit(0)
        if found is not None:
            try:
                ext = found.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                where = f"{ext.x} {ext.y} {ext.width} {ext.height}"
            except Exception:  # no component: a node of no size, such as a live region
                where = "- - - -"
            states = found.getState()
            held = ",".join(name for name, s in STATES if states.contains(s)) or "-"
            line = f"{found.getRoleName()}\t{found.name}\t{where}\t{held}\t{value_of(found)}"
            if focused_only:
                up, chain = found.parent, []
                while up is not None and len(chain) < 32:
                    chain.append(f"{up.getRoleName()}:{up.name}")
                    up = up.parent
                line += "\t" + "/".join(chain)
            print(line)
            sys.exit(0)
    if time.monotonic() > deadline:
        print("not found; the tree:", file=sys.stderr)
        for app in desktop:
            dump(app, 0)
        sys.exit(1)
    time.sleep(0.1)
