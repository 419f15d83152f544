#!/usr/bin/env python3
"""Looks through the desktop's accessibility tree for a table named argv[1] and prints
"<rows>\t<columns>\t<name of the cell at argv[2], argv[3]>\t<first row drawn>": the counts of its
table interface, the cell's name ("-" for no cell) and the row index of the topmost body row the
table has nodes for (its cells' row, read through the table: the first row after the header whose
cell in column 0 exists). Waits up to argv[4] seconds for the table and for its row count to be
at least argv[5] (0: any). Exit 0 when found, 1 when not, 2 when pyatspi is missing."""
import sys
import time

try:
    import pyatspi
except ImportError:
    print("python3-pyatspi is not installed", file=sys.stderr)
    sys.exit(2)

wanted = sys.argv[1]
row, column = int(sys.argv[2]), int(sys.argv[3])
deadline = time.monotonic() + float(sys.argv[4] if len(sys.argv) > 4 else 10)
least_rows = int(sys.argv[5]) if len(sys.argv) > 5 else 0


def search(node, depth):
    if node is None or depth > 40:
        return None
    try:
        if node.name == wanted and node.getRole() == pyatspi.ROLE_TABLE:
            return node
        for i in range(node.childCount):
            found = search(node.getChildAtIndex(i), depth + 1)
            if found is not None:
                return found
    except Exception:  # a node that went while we looked
        return None
    return None


def first_drawn(table, rows):
    # The rows before the window are not drawn: the table answers for their cells.
    for r in range(1, rows):
        cell = table.getAccessibleAt(r, 0)
        if cell is not None and cell.getRole() != pyatspi.ROLE_TABLE:
            return r
    return -1


while True:
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        found = search(app, 0)
        if found is None:
            continue
        try:
            table = found.queryTable()
            rows, columns = table.nRows, table.nColumns
            if rows < least_rows:
                break
            cell = table.getAccessibleAt(row, column)
            name = cell.name if cell is not None and cell.getRole() != pyatspi.ROLE_TABLE else "-"
            drawn = first_drawn(table, rows)
            # What readers ask of a table by child index must get an answer, not end the program
            # (its children are rows, not cells).
            for i in range(min(found.childCount, 4)):
                for ask in (table.getRowAtIndex, table.getColumnAtIndex,
                            table.getRowColumnExtentsAtIndex):
                    try:
                        ask(i)
                    except Exception:
                        pass
            print(f"{rows}\t{columns}\t{name}\t{drawn}")
            sys.exit(0)
        except Exception as e:  # the table changed while we read it
            print(f"read failed: {e}", file=sys.stderr)
            break
    if time.monotonic() > deadline:
        print("not found", file=sys.stderr)
        sys.exit(1)
    time.sleep(0.1)
