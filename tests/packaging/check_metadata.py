#!/usr/bin/env python3
"""Checks that the desktop entry and the AppStream metadata agree with the
build and with each other.

Each value has one source and every other place must follow it: the
program's name and version and the release date come from CMake, the
application id names both files, and the metadata's summary is the entry's
comment. A change in one place that the others do not follow fails here.

Usage: check_metadata.py DATA_DIR APP_ID NAME VERSION RELEASE_DATE EXECUTABLE
"""

import configparser
import os
import sys
import xml.etree.ElementTree as ElementTree


def main(data, app_id, name, version, release_date, executable):
    faults = []

    def expect(what, got, want):
        if got != want:
            faults.append(f"{what} is {got!r}, expected {want!r}")

    # The files are named after the id, and no file of an older id is left
    # beside them to be installed or validated instead.
    desktop_path = os.path.join(data, app_id + ".desktop")
    metainfo_path = os.path.join(data, app_id + ".metainfo.xml")
    named = sorted(f for f in os.listdir(data) if f.endswith((".desktop", ".metainfo.xml")))
    expect("the desktop entry and metadata files in data/", named,
           sorted([app_id + ".desktop", app_id + ".metainfo.xml"]))
    if faults:
        print("\n".join(faults))
        return 1

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop_path, encoding="utf-8")
    keys = entry["Desktop Entry"]
    # A file manager's "Open With" hands it one folder, as a path.
    expect("the desktop entry's Exec", keys.get("Exec"), executable + " %f")
    # It claims no file type: a program that claims folders becomes their
    # default wherever no mimeapps.list names one, and the file managers
    # offer it for folders through its context-menu actions instead.
    expect("the desktop entry's MimeType", keys.get("MimeType"), None)
    # Qt names the window's X11 class after the application, which is the
    # program's name; the dock ties the window to the entry by it.
    expect("the desktop entry's StartupWMClass", keys.get("StartupWMClass"), name)
    expect("the desktop entry's Icon", keys.get("Icon"), app_id)
    expect("the desktop entry's Name", keys.get("Name"), name)
    # A window program: the desktop must not open a terminal for it.
    expect("the desktop entry's Terminal", keys.get("Terminal"), "false")

    component = ElementTree.parse(metainfo_path).getroot()
    expect("the metadata's id", component.findtext("id"), app_id)
    expect("the metadata's launchable", component.findtext("launchable[@type='desktop-id']"),
           os.path.basename(desktop_path))
    expect("the metadata's name", component.findtext("name"), name)
    expect("the metadata's summary", component.findtext("summary"), keys.get("Comment"))
    expect("the metadata's binary", component.findtext("provides/binary"), executable)
    releases = component.findall("releases/release")
    newest = releases[0] if releases else None
    expect("the metadata's newest release", newest.get("version") if newest is not None else None, version)
    expect("the metadata's newest release date", newest.get("date") if newest is not None else None,
           release_date)

    print("\n".join(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 7:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
