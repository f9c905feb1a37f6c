#!/usr/bin/env python3
"""The engine's folder picture, drawn from its includes.

Each folder under Core/vazURIdav/src is a room. A room may include only rooms
below it in ROOMS; an include of a room above is an arrow that runs back up.
Prints, for each room, the rooms it includes, then every arrow back up with
the files that make it. Exit status 1 when there is an arrow back up, or a
room that ROOMS does not place.

    python3 tools/roompicture.py             # the working tree
    python3 tools/roompicture.py --rev main  # as committed on main
"""

import argparse
import os
import re
import subprocess
import sys

# Bottom to top.
ROOMS = [
    "core",
    "net",
    "zip",
    "encoders",
    "media",
    "filters",
    "render",
    "sound",
    "devices",
    "session",
    "live",
    "share",
    "service",
    "desktop",
    "test",
    "api",
]

SRC = "Core/vazURIdav/src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/([^"]+)"', re.MULTILINE)


def files_of_worktree(top):
    root = os.path.join(top, SRC)
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            with open(path, encoding="utf-8", errors="replace") as f:
                yield rel, f.read()


def files_of_revision(top, rev):
    git = ["git", "-C", top]
    names = subprocess.run(git + ["ls-tree", "-r", "--name-only", rev, "--", SRC],
                           check=True, capture_output=True, text=True).stdout.split()
    for name in names:
        text = subprocess.run(git + ["show", f"{rev}:{name}"], check=True,
                              capture_output=True).stdout.decode("utf-8", "replace")
        yield os.path.relpath(name, SRC), text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rev", help="read the sources of this git revision")
    args = parser.parse_args()
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = files_of_revision(top, args.rev) if args.rev else files_of_worktree(top)

    rooms = set()
    arrows = {}  # (from, to) -> sorted list of "file: included"
    for rel, text in files:
        if os.sep not in rel or not rel.endswith((".h", ".cpp")):
            continue
        room = rel.split(os.sep)[0]
        rooms.add(room)
        for to, header in INCLUDE.findall(text):
            if to != room:
                arrows.setdefault((room, to), []).append(f"{rel}: {to}/{header}")

    unplaced = sorted(rooms - set(ROOMS))
    order = [r for r in ROOMS if r in rooms] + unplaced
    rank = {r: i for i, r in enumerate(order)}
    width = max(len(r) for r in order)

    print("Rooms, bottom to top:", " ".join(order))
    for room in reversed(order):
        below = sorted((to for (fr, to) in arrows if fr == room and to in rank),
                       key=lambda r: rank[r])
        print(f"  {room:<{width}} -> {' '.join(below) if below else '-'}")

    back = sorted(((fr, to) for (fr, to) in arrows
                   if fr in rank and to in rank and rank[to] > rank[fr]),
                  key=lambda a: (rank[a[0]], rank[a[1]]))
    print(f"Arrows back up: {len(back)}")
    for fr, to in back:
        print(f"  {fr} -> {to}")
        for line in sorted(arrows[(fr, to)]):
            print(f"      {line}")
    if unplaced:
        print("Rooms not placed in ROOMS:", " ".join(unplaced))
    return 1 if back or unplaced else 0


if __name__ == "__main__":
    sys.exit(main())
