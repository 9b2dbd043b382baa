#!/usr/bin/env python3
"""Mounts and unmounts volumes under /media while Scoutly's real window is
open (check_volumes_window.sh made the display, the bus and the private
mount namespace), and reads the drive list as a screen reader does, AT-SPI's
drop-down named "Drive" and its entries, and as the window shows it.

- A volume mounted appears in the drive list, under the lowest free letter.
- One mounted after it, whose mount point sorts before it, takes the next
  letter: the first keeps its own, and so does the drive the window shows.
- Unmounted, each goes; the drive shown stays the one chosen.
- The drive list dropped down shows the volume as it reads.

Usage: check_volumes_window.py --shots DIR
"""
import argparse
import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_real_window import (children, expect, fail, failures, find, scoutly_app,  # noqa: E402
                               screenshot, wait_for, windows_named)


def drive_entries(frame):
    """The drive list's entries as a screen reader reads them: the
    drop-down's list and its items, shown or not."""
    combo = find(frame, "combo box", "Drive")
    if combo is None:
        return None
    entries = []
    for view in children(combo):
        entries += [kid.name for kid in children(view) if kid is not None]
    return entries


def open_drive_list(frame, wanted):
    """Drops the drive list down (or closes it) as a screen reader's user
    does, by the drop-down's action; the entries the window shows then."""
    combo = find(frame, "combo box", "Drive")
    action = combo.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    view = children(combo)[0]
    if view.getState().contains(pyatspi.STATE_SHOWING) != wanted:
        action.doAction(names.index("ShowMenu"))
    wait_for("the drive list %s" % ("open" if wanted else "closed"),
             lambda: view.getState().contains(pyatspi.STATE_SHOWING) == wanted, 10)
    return [kid.name for kid in children(view) if kid is not None and kid.getState().contains(pyatspi.STATE_SHOWING)]


def entry_for(entries, point):
    """The entry that names a mount point ("d: [/media/stick]"), or None."""
    for entry in entries or []:
        if entry.endswith(": [%s]" % point):
            return entry
    return None


def mount(point):
    os.makedirs(point, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "scoutly-test", point], check=True)


def unmount(point):
    subprocess.run(["umount", "-l", point], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shots", required=True)
    args = parser.parse_args()

    window_id = wait_for("the Scoutly window", lambda: windows_named("Scoutly V2.0"))[0]
    app = wait_for("Scoutly on the accessibility bus", scoutly_app)
    frame = wait_for("the window in the AT-SPI tree", lambda: find(app, "frame", "Scoutly V2.0"))
    before = wait_for("the drive list", lambda: drive_entries(frame))
    chosen = find(frame, "combo box", "Drive").name

    mount("/media/stick")
    stick = wait_for("the stick in the drive list", lambda: entry_for(drive_entries(frame), "/media/stick"), 10)
    # As the window shows it: the drop-down open, the stick among its entries.
    shown = open_drive_list(frame, True)
    screenshot(args.shots, "volume-mounted.png")
    if stick not in shown:
        fail("the open drive list shows %r, not the stick" % shown)
    open_drive_list(frame, False)
    letters = [entry[0] for entry in before]
    expect("the stick's letter", stick[0], min(chr(c) for c in range(ord("d"), ord("z") + 1) if chr(c) not in letters))

    mount("/media/aa")
    aa = wait_for("the second volume in the drive list", lambda: entry_for(drive_entries(frame), "/media/aa"), 10)
    expect("the stick's letter once another came", entry_for(drive_entries(frame), "/media/stick"), stick)
    if aa[0] <= stick[0]:
        fail("the newcomer %r took a letter before the stick's %r" % (aa, stick))
    expect("the drive shown", find(frame, "combo box", "Drive").name, chosen)

    unmount("/media/aa")
    wait_for("the second volume gone", lambda: entry_for(drive_entries(frame), "/media/aa") is None, 10)
    expect("the stick's letter once it went", entry_for(drive_entries(frame), "/media/stick"), stick)
    unmount("/media/stick")
    wait_for("the stick gone", lambda: entry_for(drive_entries(frame), "/media/stick") is None, 10)
    expect("the drive list at the end", drive_entries(frame), before)
    expect("the drive shown at the end", find(frame, "combo box", "Drive").name, chosen)
    screenshot(args.shots, "volumes-gone.png", window_id)

    if failures:
        print(f"{len(failures)} failed", flush=True)
        return 1
    print("the drive list follows the volumes as a user and a screen reader see it", flush=True)
    return 0


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    os._exit(status)
