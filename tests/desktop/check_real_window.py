#!/usr/bin/env python3
"""Works Scoutly's real window as a user and a screen reader would, on the
display and the session bus that check_real_window.sh made for it.

- The window's X11 class is the one the desktop entry names.
- The window opened in the start folder given on its command line.
- Every control is found in the AT-SPI tree by its name, the found files are
  read as their paths without the arrow, and the file information is a
  status bar that reads its line and announces every new one.
- Alt+O selects the pattern box's text, so typing replaces it.
- A drag of the selected found files onto another program's window drops
  their URIs and paths there.
- Only the control with the focus, and its current entry, reports the
  focus, and nothing inside a hidden control (the drive list, the
  directory list the search walks) reports showing.
- Ctrl+C copies the found file even when another program sent the window
  a time from the future, which the X server would refuse the clipboard
  for.
- Every box, the one for a failed deletion and the About box among them,
  opened while another program's window is active, is kept with Scoutly's
  window (WM_TRANSIENT_FOR), has its icon (_NET_WM_ICON) and stands in the
  middle of the screen.

Prints the AT-SPI tree as a screen reader finds it, and leaves screenshots.
Usage: check_real_window.py --tree DIR --dropped FILE --shots DIR --entry DESKTOP_ENTRY
       --drop-target DROP_TARGET --send-time SEND_TIME
"""
import argparse
import configparser
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message, flush=True)


def expect(what, got, want):
    if got != want:
        fail(f"{what}: {got!r}, expected {want!r}")


def wait_for(what, probe, seconds=30):
    """Waits for another process (the window, the bus, a drop) to get there."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.05)
    print(f"FAIL: timed out waiting for {what}", flush=True)
    sys.exit(1)


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], check=True, capture_output=True, text=True).stdout


def windows_named(title):
    """The X11 windows with a title, as a list (empty while there is none)."""
    found = subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True)
    return found.stdout.split()


def scoutly_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name.lower() == "scoutly" and app.childCount > 0:
            return app
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def find(root, role, name=None, shown=True):
    """The first object under root of a role (and a name), depth first."""
    stack = [root]
    while stack:
        node = stack.pop(0)
        if node is None:
            continue
        if node.getRoleName() == role and (name is None or node.name == name) and (not shown or showing(node)):
            return node
        stack[0:0] = children(node)
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def centre(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def tree_lines(node, depth=0, lines=None, most=12):
    """The tree a screen reader walks: showing objects, their roles and names."""
    if lines is None:
        lines = []
    if node is None or (depth > 0 and not showing(node)):
        return lines
    name = node.name
    extra = ""
    if node.getRoleName() in ("text", "password text"):
        extra = f" text={text_of(node)!r}"
    description = f" description={node.description!r}" if node.description else ""
    lines.append(f"{'  ' * depth}[{node.getRoleName()}] {name!r}{description}{extra}")
    kids = [kid for kid in children(node) if kid is not None and showing(kid)]
    for kid in kids[:most]:
        tree_lines(kid, depth + 1, lines, most)
    if len(kids) > most:
        lines.append(f"{'  ' * (depth + 1)}... and {len(kids) - most} more")
    return lines


def states_as_seen(app, focus, most=200):
    """What the tree says of the focus and of what is shown, against what a
    user sees: only the control with the focus (and its current entry)
    reports focused, and nothing reports showing inside a control that does
    not (the hidden drive list's entries, the hidden directory list's)."""
    focused = []
    stack = [(app, True, "")]
    while stack:
        node, parent_showing, path = stack.pop()
        if node is None:
            continue
        state = node.getState()
        here = f"{path}/[{node.getRoleName()}] {node.name!r}"
        shown = state.contains(pyatspi.STATE_SHOWING)
        if shown and not parent_showing:
            fail(f"reported showing inside a control that is not: {here}")
        if state.contains(pyatspi.STATE_FOCUSED):
            focused.append((node.getRoleName(), node.name))
        stack.extend((node.getChildAtIndex(i), shown, here) for i in range(min(node.childCount, most)))
    expect(f"what reports the focus while {focus[0][1]!r} has it", sorted(focused), sorted(focus))


def client_list():
    """The windows the window manager manages now, as numbers."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True, text=True).stdout
    return {int(word.rstrip(","), 16) for word in out.split() if word.startswith("0x")}


def window_property(window, name):
    """A property of a window as xprop writes it, after its '=' or ':'."""
    out = subprocess.run(["xprop", "-id", str(window), name], capture_output=True, text=True).stdout
    return out.split("=", 1)[1].strip() if "=" in out else out.split(":", 1)[-1].strip() if ":" in out else ""


def transient_for(window):
    """The window the window manager keeps this one with, or None."""
    value = window_property(window, "WM_TRANSIENT_FOR")
    words = [word for word in value.split() if word.startswith("0x")]
    return int(words[0], 16) if words else None


def outer_centre(window):
    """The centre of a window with the frame the window manager put round it."""
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
    x, y = int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"])
    width, height = int(fields["Width"]), int(fields["Height"])
    extents = [int(v) for v in window_property(window, "_NET_FRAME_EXTENTS").replace(",", " ").split()
               if v.isdigit()] or [0, 0, 0, 0]
    left, right, top, bottom = extents
    return (x - left + (left + width + right) / 2, y - top + (top + height + bottom) / 2)


def screen_centre():
    info = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True).stdout
    fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
    return (int(fields["Width"]) / 2, int(fields["Height"]) / 2)


def press(node):
    """A button pressed as a screen reader presses it, whichever window is active."""
    node.queryAction().doAction(0)


def check_box(what, window, main_window, main_icon):
    """A box of the program: kept with its window, with its icon, in the middle of the screen."""
    expect(f"{what}: the window it is kept with (WM_TRANSIENT_FOR)", transient_for(window), main_window)
    icon = window_property(window, "_NET_WM_ICON")
    if icon != main_icon:
        first = icon.splitlines()[0] if icon else "none"
        fail(f"{what}: its icon (_NET_WM_ICON), {first}, is not the window's, {main_icon.splitlines()[0]}")
    want = screen_centre()
    placed = [None]

    def centred():
        placed[0] = outer_centre(window)
        return abs(placed[0][0] - want[0]) <= 2 and abs(placed[0][1] - want[1]) <= 2

    deadline = time.monotonic() + 5
    while not centred() and time.monotonic() < deadline:
        time.sleep(0.05)
    if not centred():
        fail(f"{what}: its centre is {placed[0]}, not the screen's {want}")


def new_window(before, what):
    """The one window the window manager took on since before."""
    return wait_for(what, lambda: sorted(client_list() - before))[0]


def check_boxes(app, frame, window_id, tree, target, shots, beta):
    """Every box of the program, the one for a failed deletion and the About
    box among them, belongs to the window: opened while another program's
    window is the active one, each is kept with Scoutly's window, has its
    icon and stands in the middle of the screen."""
    main_window = int(window_id)
    main_icon = window_property(main_window, "_NET_WM_ICON")
    if "Icon (" not in main_icon:
        fail(f"the window has no icon (_NET_WM_ICON): {main_icon[:40]!r}")
    # beta.txt alone selected, then replaced since it was found: its
    # deletion fails.
    xdotool("windowactivate", "--sync", window_id)
    xdotool("mousemove", *centre(beta), "click", 1)
    os.rename(os.path.join(tree, "docs", "beta.txt"), os.path.join(tree, "beta.kept"))
    with open(os.path.join(tree, "docs", "beta.txt"), "w") as out:
        out.write("another file under the name\n")
    xdotool("windowactivate", "--sync", target)

    before = client_list()
    press(find(frame, "push button", "Delete"))
    question = new_window(before, "the question before deleting")
    check_box("the question before deleting", question, main_window, main_icon)
    screenshot(shots, "question.png")
    before = client_list()
    press(wait_for("the question's Yes", lambda: find(app, "push button", "Yes")))
    failed = new_window(before | {question}, "the box of the failed deletion")
    check_box("the box of the failed deletion", failed, main_window, main_icon)
    press(wait_for("the box's OK", lambda: find(app, "push button", "OK")))
    wait_for("the box closed", lambda: failed not in client_list())

    xdotool("windowactivate", "--sync", target)
    before = client_list()
    press(find(frame, "push button", "About..."))
    about = new_window(before, "the About box")
    check_box("the About box", about, main_window, main_icon)
    screenshot(shots, "about.png")
    press(wait_for("the About box's OK", lambda: find(app, "push button", "OK")))
    wait_for("the About box closed", lambda: about not in client_list())


def paste(dropped):
    """What another program pastes now: the drop target's Ctrl+V, the lines
    it wrote of it."""
    before = open(dropped).read().count("pasted.\n")
    xdotool("key", "ctrl+v")
    wait_for("the paste", lambda: open(dropped).read().count("pasted.\n") > before, 10)
    block = open(dropped).read().split("pasted.\n")[before]
    return [line for line in block.splitlines() if line.startswith("pasted ")]


def check_copy_with_a_time_from_the_future(window_id, target, dropped, drop_target, send_time, uri):
    """Another program holds the clipboard, and another has sent Scoutly's
    window an event with a time from the future, which Qt keeps as its own
    and would ask the X server for the clipboard with until the server's
    time caught up: the server refuses such a request. Ctrl+C asks again
    with the server's time, so that the copy is what another program
    pastes."""
    holder = subprocess.Popen([drop_target, "--hold-clipboard", "held by another program"],
                              env=dict(os.environ, QT_QPA_PLATFORM="xcb"), stdout=subprocess.PIPE, text=True)
    try:
        expect("the other program holds the clipboard", holder.stdout.readline().strip(), "holding")
        subprocess.run([send_time, str(window_id)], check=True, capture_output=True)
        xdotool("windowactivate", "--sync", window_id)
        xdotool("key", "ctrl+c")
        xdotool("windowactivate", "--sync", target)
        pasted = []
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            pasted = paste(dropped)
            if f"pasted uri: {uri}" in pasted:
                break
        expect("what another program pastes after Ctrl+C",
               [line for line in pasted if line.startswith(("pasted uri", "pasted text"))][:1], [f"pasted uri: {uri}"])
    finally:
        holder.terminate()
        holder.wait()


def screenshot(shots, name, window="root"):
    path = os.path.join(shots, name)
    subprocess.run(["import", "-window", window, path], check=True)
    print("screenshot:", path, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tree", required=True)
    parser.add_argument("--dropped", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--entry", required=True)
    parser.add_argument("--drop-target", required=True)
    parser.add_argument("--send-time", required=True)
    args = parser.parse_args()
    tree = os.path.realpath(args.tree)

    window_id = wait_for("the Scoutly window", lambda: windows_named("Scoutly V2.0"))[0]
    app = wait_for("Scoutly on the accessibility bus", scoutly_app)
    frame = wait_for("the window in the AT-SPI tree", lambda: find(app, "frame", "Scoutly V2.0"))

    # The window's class ties it to the desktop entry.
    wm_class = subprocess.run(["xprop", "-id", window_id, "WM_CLASS"], capture_output=True, text=True).stdout
    classes = [part.strip().strip('"') for part in wm_class.split("=", 1)[-1].split(",")]
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(args.entry)
    expect("the window's X11 class (WM_CLASS)", classes[-1:], [entry["Desktop Entry"].get("StartupWMClass")])

    # Every control by its name and role.
    for role, name in [("push button", "Find"), ("push button", "Stop"), ("push button", "Close"),
                       ("push button", "Launch"), ("push button", "Delete"), ("push button", "About..."),
                       ("text", "File name"), ("list", "Found files"), ("list", "Directories"),
                       ("combo box", "Drive"), ("status bar", "File information"), ("panel", "Search for"),
                       ("panel", "Search by"), ("radio button", "Files"), ("radio button", "Text"),
                       ("radio button", "Path"), ("radio button", "Drives"), ("label", "Found files :"),
                       ("label", "File Name :")]:
        if find(frame, role, name) is None:
            fail(f"no {role} named {name!r} that a screen reader can reach")

    # It opened in the start folder: the folders down to it are open.
    directories = find(frame, "list", "Directories")
    if directories is not None:
        expect("the open folders of Directories", [kid.name for kid in children(directories)][:2], ["c:\\", "docs"])

    # With the focus in the directory list, it and its current folder are
    # the focus, and nothing hidden is shown or focused.
    xdotool("windowactivate", "--sync", window_id)
    docs = children(directories)[1]
    xdotool("mousemove", *centre(docs), "click", 1)
    wait_for("the focus in the directory list", lambda: directories.getState().contains(pyatspi.STATE_FOCUSED), 10)
    states_as_seen(app, [("list", "Directories"), ("list item", "docs")])

    # Alt+O: the focus in the pattern box with its text selected.
    xdotool("windowactivate", "--sync", window_id)
    xdotool("key", "--clearmodifiers", "alt+o")
    spec = find(frame, "text", "File name")
    wait_for("the focus in the pattern box", lambda: spec.getState().contains(pyatspi.STATE_FOCUSED), 10)
    selection = spec.queryText()
    selected = [selection.getSelection(i) for i in range(selection.getNSelections())]
    expect("the selection in the pattern box after Alt+O", [(s[0], s[1]) for s in selected], [(0, 3)])
    screenshot(args.shots, "alt-o.png", window_id)
    xdotool("type", "--delay", "20", "*.TXT")
    wait_for("the typed pattern", lambda: text_of(spec) == "*.TXT", 10)
    expect("the pattern after typing", text_of(spec), "*.TXT")

    # Enter searches from there; the found files are read as their paths.
    xdotool("key", "Return")
    found = find(frame, "list", "Found files")
    wait_for("the found files", lambda: found.childCount == 2, 20)
    expect("the found files as a screen reader reads them", [kid.name for kid in children(found)],
           ["C:\\docs\\alpha.txt", "C:\\docs\\beta.txt"])
    status = find(frame, "status bar")
    wait_for("the file information", lambda: status.name.startswith("  File info:"), 10)
    expect("the file information of the first found file", status.name.split("Date:")[0],
           "  File info:     Size: 6     ")
    states_as_seen(app, [("push button", "Find")])

    # A click on the second file: its line is announced.
    announced = []

    def on_name(event):
        if event.source is not None and event.source.getRoleName() == "status bar":
            announced.append(event.source.name)
            loop.quit()

    loop = GLib.MainLoop()
    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    beta = children(found)[1]
    x, y = centre(beta)
    GLib.timeout_add(100, lambda: xdotool("mousemove", x, y, "click", 1) and False)
    GLib.timeout_add(10000, loop.quit)
    loop.run()
    pyatspi.Registry.deregisterEventListener(on_name, "object:property-change:accessible-name")
    if not announced or not announced[-1].startswith("  File info:     Size: 16     "):
        fail(f"the new file information was not announced: {announced!r}")
    expect("the file information a screen reader reads now", status.name, announced[-1] if announced else None)

    # The AT-SPI tree as a screen reader finds it.
    lines = tree_lines(app)
    with open(os.path.join(args.shots, "atspi-tree.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")
    print("\n".join(lines), flush=True)
    for line in lines:
        if "-->" in line:
            fail(f"a screen reader reads an arrow: {line.strip()}")

    # Both files selected (Ctrl and a click on the first), then dragged from
    # the second onto the other program's window.
    alpha = children(found)[0]
    ax, ay = centre(alpha)
    xdotool("mousemove", ax, ay, "keydown", "ctrl", "click", 1, "keyup", "ctrl")
    target = wait_for("the other program's window", lambda: windows_named("Drop target"))[0]
    geometry = dict(line.strip().split(": ", 1) for line in xdotool("getwindowgeometry", target).splitlines()[1:])
    tx, ty = (int(v) for v in geometry["Position"].split()[0].split(","))
    tw, th = (int(v) for v in geometry["Geometry"].split("x"))
    xdotool("mousemove", x, y, "mousedown", 1)
    for step in range(1, 21):
        xdotool("mousemove", x + (tx + tw // 2 - x) * step // 20, y + (ty + th // 2 - y) * step // 20)
        time.sleep(0.02)
    screenshot(args.shots, "dragging.png")
    xdotool("mouseup", 1)
    dropped = wait_for("the drop", lambda: [line.rstrip("\n") for line in open(args.dropped)
                                           if line.startswith("actions:")] and open(args.dropped).read(), 20)
    uris = [line[5:] for line in dropped.splitlines() if line.startswith("uri: ")]
    texts = [line[6:] for line in dropped.splitlines() if line.startswith("text: ")]
    expect("the URIs dropped on the other program", uris,
           [f"file://{tree}/docs/alpha.txt", f"file://{tree}/docs/beta.txt"])
    expect("the paths dropped on the other program", texts, [f"{tree}/docs/alpha.txt", f"{tree}/docs/beta.txt"])
    expect("the actions offered", [line for line in dropped.splitlines() if line.startswith("actions:")],
           ["actions: copy link"])
    time.sleep(0.3)  # the drop target's new text reaches the screen
    screenshot(args.shots, "dropped.png")

    # A click leaves alpha.txt selected and the list with the focus.
    xdotool("windowactivate", "--sync", window_id)
    xdotool("mousemove", ax, ay, "click", 1)
    check_copy_with_a_time_from_the_future(window_id, target, args.dropped, args.drop_target, args.send_time,
                                           f"file://{tree}/docs/alpha.txt")

    check_boxes(app, frame, window_id, tree, target, args.shots, beta)

    if failures:
        print(f"{len(failures)} failed", flush=True)
        return 1
    print("the real window is what a user and a screen reader find", flush=True)
    return 0


if __name__ == "__main__":
    status = main()
    sys.stdout.flush()
    # The accessibility library's own threads can keep the interpreter from
    # ending once the window it watched is gone; nothing is left to do.
    os._exit(status)
