#!/usr/bin/env python3
"""What a screen reader gets from the running program through the AT-SPI bus.

Run by scripts/atspi-names.sh (which starts the display, the session bus and
the program). Prints the main window's controls, then presses "Ajouter" of the
offers page through its accessibility action and prints the offer window's;
each control as role, name and, for a drop-down, the label linked to it.
Exits 1 when a control has no name a reader can say."""

import sys
import time

import pyatspi

CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_PAGE_TAB,
}


def find_app(name, wait=30):
    end = time.time() + wait
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name == name:
                return app
        time.sleep(0.5)
    seen = [a.name for a in pyatspi.Registry.getDesktop(0) if a is not None]
    sys.exit(f"{name} never showed on the accessibility bus (seen: {seen})")


def spoken(node):
    """The name, or for a drop-down (whose name is its value) the linked label."""
    if node.getRole() == pyatspi.ROLE_COMBO_BOX:
        for rel in node.getRelationSet():
            if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                return rel.getTarget(0).name
        return ""
    return node.name


def walk(node, out, depth=0):
    if node is None or depth > 40:
        return
    if node.getRole() in CONTROLS:
        out.append(node)
    if node.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_COMBO_BOX):
        return
    for child in node:
        walk(child, out, depth + 1)


def report(window):
    controls = []
    walk(window, controls)
    unnamed = 0
    print(f"== {window.name}")
    for c in controls:
        name = spoken(c)
        extra = f"  (value {c.name!r})" if c.getRole() == pyatspi.ROLE_COMBO_BOX else ""
        print(f"  {c.getRoleName():14} {name!r}{extra}")
        if not name.strip():
            unnamed += 1
    return controls, unnamed


def main():
    app = find_app("Palvoritenda")
    main_window = None
    end = time.time() + 30
    while main_window is None and time.time() < end:
        for w in app:
            if w is not None and w.name.startswith("Palvoritenda"):
                main_window = w
        time.sleep(0.5)
    if main_window is None:
        sys.exit("no main window")
    time.sleep(2)  # the start-up pass fills the lists
    controls, unnamed = report(main_window)
    add = [c for c in controls
           if c.getRole() == pyatspi.ROLE_PUSH_BUTTON and c.name.strip() == "Ajouter"
           and c.getState().contains(pyatspi.STATE_SHOWING)]
    if add:
        action = add[0].queryAction()
        action.doAction(0)
        end = time.time() + 10
        offer = None
        while offer is None and time.time() < end:
            for w in app:
                if w is not None and w.name == "Creation/Modification":
                    offer = w
            time.sleep(0.5)
        if offer is None:
            print("the offer window never opened")
            unnamed += 1
        else:
            more = report(offer)[1]
            unnamed += more
    else:
        print("no visible Ajouter button")
        unnamed += 1
    print(f"controls without a spoken name: {unnamed}")
    return 1 if unnamed else 0


if __name__ == "__main__":
    sys.exit(main())
