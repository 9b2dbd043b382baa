#!/usr/bin/env python3
"""Checks that the README's first steps and the manual page tell a new user
the three things that surprise one: the focus starts on Close, so Enter
closes the window at once; Esc stops a search; and patterns follow the 8.3
rule, which refuses a longer name. The manual page also names the folder
the program takes and what a folder it cannot start in does.

Usage: check_first_steps.py README MANUAL_PAGE_SOURCE
"""
import re
import sys


def readme_first_steps(path):
    text = open(path, encoding="utf-8").read()
    match = re.search(r"^## First steps\n(.*?)(?=^## )", text, re.M | re.S)
    if not match:
        sys.exit(f"{path}: no section '## First steps'")
    # Markdown's emphasis and code marks are not words.
    return re.sub(r"[*`]", "", match.group(1))


def manual_text(path):
    """The manual page's text, its requests and font changes left out."""
    lines = []
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("."):
            # A font request (.B, .BR, .IR, ...) carries text; the others do not.
            request, _, rest = line.partition(" ")
            if not re.fullmatch(r"\.(B|I|BR|RB|BI|IB|IR|RI)", request):
                lines.append("")
                continue
            line = rest.replace('"', "")
        lines.append(re.sub(r"\\f[BIRP]|\\-|\\e", lambda m: {"\\-": "-", "\\e": "\\"}.get(m.group(0), ""), line))
    return re.sub(r"\s+", " ", " ".join(lines))


# Each fact: what it says, and the words that say it, all within one
# sentence (up to the next full stop followed by a blank).
FACTS = [
    ("the focus starts on Close and Enter closes the window at once",
     [r"focus", r"\bClose\b", r"\bEnter\b", r"closes the window"]),
    ("Esc stops a search", [r"\bEsc\b", r"stops a search"]),
    ("patterns follow the 8.3 rule: eight characters before the dot, three after",
     [r"8\.3 rule", r"eight characters before", r"three after"]),
    ("a longer pattern is refused with the program's own words",
     [r"Illegal filename, too long\."]),
]


MANUAL_FACTS = [
    ("the synopsis names a folder", [r"scoutly \[ ?folder ?\]"]),
    ("the window opens in the folder", [r"Open the window in this folder"]),
    ("a folder it cannot start in ends it with exit status 2 and one line",
     [r"exit status 2", r"one line on standard error"]),
]


def check(name, text, facts=FACTS):
    failures = []
    paragraph = re.sub(r"\s+", " ", text)
    sentences = re.split(r"(?<=[.:;])\s+(?=[A-Z*])", paragraph)
    for fact, words in facts:
        # The words of a fact may stand in one sentence or the one after.
        windows = [" ".join(sentences[i:i + 2]) for i in range(len(sentences))]
        if not any(all(re.search(w, window) for w in words) for window in windows):
            failures.append(f"{name} does not say that {fact}")
    return failures


def main():
    readme, manual = sys.argv[1:3]
    failures = check("the README's first steps", readme_first_steps(readme))
    failures += check("the manual page", manual_text(manual), FACTS + MANUAL_FACTS)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("the README and the manual page tell the first steps")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
