"""A share whose server has stopped answering among the drives: Scoutly's
start and a local search with it and without it.

The share is a bindfs mount whose daemon is stopped with SIGSTOP, made for
each run in a private mount and process namespace of the run's own (so no
other program ever meets it, and it goes with the run), as drive D: beside
the tree searched as C:. Both rows run in the same namespace wrapper; the
figures are the driver's own: from the start of main to the click on Find,
from the click to the release, and the longest gap between two passes of
the event loop in between.
"""

import os
import shutil
import statistics
import subprocess

# Runs the driver in the namespace, with a stopped share at $3 or none.
WRAPPER = r"""#!/bin/sh
mode=$1 source=$2 point=$3
shift 3
if [ "$mode" = stopped ]; then
  bindfs --no-allow-other -o attr_timeout=0,entry_timeout=0,negative_timeout=0 "$source" "$point" || exit 97
  for comm in /proc/[0-9]*/comm; do
    pid=${comm#/proc/}
    pid=${pid%/comm}
    [ "$(cat "$comm" 2>/dev/null)" = bindfs ] && kill -STOP "$pid"
  done
fi
exec "$@"
"""

NAMESPACE = ["--mount", "--propagation", "private", "--pid", "--fork", "--kill-child", "--mount-proc"]


def namespace_command():
    """unshare as this user may call it, or None where no private mount
    namespace can be had (or bindfs is missing)."""
    unshare = shutil.which("unshare")
    if not unshare or not shutil.which("bindfs"):
        return None
    for extra in ([], ["--user", "--map-root-user"]):
        argv = [unshare] + extra + NAMESPACE
        if subprocess.run(argv + ["true"], capture_output=True).returncode == 0:
            return argv
    return None


def run(bench, driver, root, words, rounds, quick):
    """Times the start and the search with and without the stopped share:
    {"none": {...}, "stopped": {...}} of lists of seconds, or a reason why
    it could not be measured."""
    unshare = namespace_command()
    if unshare is None:
        return "no private mount namespace, or no bindfs (Debian package bindfs)"
    work = os.path.join(bench.work, "stopped-share")
    source, point = os.path.join(work, "source"), os.path.join(work, "point")
    os.makedirs(source, exist_ok=True)
    os.makedirs(point, exist_ok=True)
    wrapper = os.path.join(work, "run")
    with open(wrapper, "w") as f:
        f.write(WRAPPER)
    os.chmod(wrapper, 0o755)
    results = {mode: dict(start=[], search=[], gap=[]) for mode in ("none", "stopped")}
    for r in range(rounds + (0 if quick else 1)):
        for mode in ("none", "stopped") if r % 2 == 0 else ("stopped", "none"):
            env = dict(bench.runner.base_env)
            env["SCOUTLY_DRIVES"] = "c=%s" % root + (";d=%s" % point if mode == "stopped" else "")
            argv = unshare + ["/bin/sh", wrapper, mode, source, point, driver] + words + ["--gaps"]
            _, _, status = bench.runner.spawn(argv, env)
            keys = {}
            for line in bench.runner.read_out().decode("utf-8", "replace").splitlines():
                key, sep, value = line.partition("=")
                if sep:
                    keys.setdefault(key, value)
            if status != 0 or "seconds" not in keys:
                return "the run with %s share exited with %d" % ("a stopped" if mode == "stopped" else "no", status)
            if r == 0 and not quick:
                continue  # the warm-up
            results[mode]["start"].append(float(keys["startup_seconds"]))
            results[mode]["search"].append(float(keys["seconds"]))
            results[mode]["gap"].append(float(keys.get("longest_gap", "nan")))
    return results


def table(results, title):
    """The results as a Markdown table, or the reason there are none."""
    if isinstance(results, str):
        return "Not measured: %s." % results

    def ms(values, how=statistics.median):
        return "%.1f" % (how(values) * 1000) if values else "-"

    none, stopped = results["none"], results["stopped"]
    return "\n".join([
        "%s, %d runs each:" % (title, len(none["start"])),
        "",
        "| | no share | a stopped share as D: |",
        "|---|---:|---:|",
        "| start, from main to the click on Find (median ms) | %s | %s |" % (ms(none["start"]), ms(stopped["start"])),
        "| search, from the click to the release (median ms) | %s | %s |" % (ms(none["search"]),
                                                                          ms(stopped["search"])),
        "| search, longest gap between two passes of the event loop (worst ms) | %s | %s |" % (
            ms(none["gap"], max), ms(stopped["gap"], max)),
    ])
