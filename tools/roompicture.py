#!/usr/bin/env python3
"""The folder pictures of the engine and of the application, drawn from their includes.

Each folder of a piece is a room: the folders under Core/vazURIdav/src (the
engine) and under Core/ZDHelper (the application). A room may include only
rooms below it in the piece's order; an include of a room above is an arrow
that runs back up, and two rooms that include each other are a pair. Prints,
for each piece, each room with the rooms it includes, then every arrow back
up and every pair with the files that make them. Exit status 1 when a piece
has an arrow back up, a pair, a room its order does not place, or (in the
application) a header name that two rooms hold.

The engine includes by room ("media/recorder.h"); the application includes
flat ("qmyrecordbar.h", its include path holds every folder), so there a
header belongs to the folder that holds it, "ui_<form>.h" to the folder of
"<form>.ui" and a header made from "<name>.in" to the folder of the ".in".

    python3 tools/roompicture.py                    # both pieces, the working tree
    python3 tools/roompicture.py --piece engine     # one piece
    python3 tools/roompicture.py --rev main         # as committed on main
"""

import argparse
import os
import re
import subprocess
import sys

# Bottom to top.
ENGINE_ROOMS = [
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

# Bottom to top, as the README's "Working on the code" gives them.
APPLICATION_ROOMS = [
    "foundation",
    "filters",
    "schedule",
    "scenes",
    "capture",
    "live",
    "settings",
    "shell",
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def engine_owners(names):
    """The engine names the room in the include: "media/recorder.h"."""
    del names

    def owner(include):
        return include.split("/")[0] if "/" in include else None

    return owner, []


def application_owners(names):
    """Flat includes: the room of a header is the folder that holds it."""
    holder = {}
    clashes = []
    for name in names:
        if os.sep not in name:
            continue
        room, base = name.split(os.sep)[0], os.path.basename(name)
        held = [base]
        if base.endswith(".ui"):
            held.append(f"ui_{base[:-3]}.h")
        if base.endswith(".in"):
            held.append(base[:-3])
        for header in held:
            if not header.endswith(".h"):
                continue
            if header in holder and holder[header] != room:
                clashes.append(f"{header}: {holder[header]} and {room}")
            holder.setdefault(header, room)

    def owner(include):
        return holder.get(os.path.basename(include))

    return owner, clashes


PIECES = {
    "engine": ("Core/vazURIdav/src", ENGINE_ROOMS, engine_owners),
    "application": ("Core/ZDHelper", APPLICATION_ROOMS, application_owners),
}


def is_source(name):
    return name.endswith((".h", ".cpp"))


def files_of_worktree(top, src):
    """Every file's path under src, and a reader of a source file's text."""
    root = os.path.join(top, src)
    names = []
    for folder, _, files in os.walk(root):
        names += [os.path.relpath(os.path.join(folder, f), root) for f in sorted(files)]

    def read(rel):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            return f.read()

    return sorted(names), read


def files_of_revision(top, rev, src):
    git = ["git", "-C", top]
    names = subprocess.run(git + ["ls-tree", "-r", "--name-only", rev, "--", src],
                           check=True, capture_output=True, text=True).stdout.split()

    def read(rel):
        return subprocess.run(git + ["show", f"{rev}:{src}/{rel}"], check=True,
                              capture_output=True).stdout.decode("utf-8", "replace")

    return sorted(os.path.relpath(n, src) for n in names), read


def draw(piece, top, rev):
    """Prints the piece's picture; True when it keeps its order."""
    src, order_wanted, owners = PIECES[piece]
    names, read = files_of_revision(top, rev, src) if rev else files_of_worktree(top, src)
    owner, clashes = owners(names)

    rooms = set()
    arrows = {}  # (from, to) -> list of "file: included"
    for rel in names:
        if os.sep not in rel or not is_source(rel):
            continue
        room = rel.split(os.sep)[0]
        rooms.add(room)
        for include in INCLUDE.findall(read(rel)):
            to = owner(include)
            if to is not None and to != room:
                arrows.setdefault((room, to), []).append(f"{rel}: {include}")

    unplaced = sorted(rooms - set(order_wanted))
    order = [r for r in order_wanted if r in rooms] + unplaced
    rank = {r: i for i, r in enumerate(order)}
    width = max(len(r) for r in order)

    print(f"The {piece}'s rooms ({src}), bottom to top:", " ".join(order))
    for room in reversed(order):
        below = sorted((to for (fr, to) in arrows if fr == room and to in rank),
                       key=lambda r: rank[r])
        print(f"  {room:<{width}} -> {' '.join(below) if below else '-'}")

    def listed(title, found):
        print(f"{title}: {len(found)}")
        for fr, to in found:
            print(f"  {fr} -> {to}")
            for line in sorted(arrows[(fr, to)]):
                print(f"      {line}")

    placed = [a for a in arrows if a[0] in rank and a[1] in rank]
    back = sorted((a for a in placed if rank[a[1]] > rank[a[0]]),
                  key=lambda a: (rank[a[0]], rank[a[1]]))
    pairs = sorted((a for a in placed if (a[1], a[0]) in arrows and rank[a[0]] < rank[a[1]]),
                   key=lambda a: (rank[a[0]], rank[a[1]]))
    listed("Arrows back up", back)
    print(f"Pairs that include each other: {len(pairs)}")
    for low, high in pairs:
        print(f"  {low} <-> {high}")
    if unplaced:
        print("Rooms the order does not place:", " ".join(unplaced))
    if clashes:
        print("Header names held by two rooms:")
        for clash in clashes:
            print(f"  {clash}")
    return not (back or pairs or unplaced or clashes)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--piece", choices=sorted(PIECES), action="append",
                        help="draw only this piece (may be given twice); both by default")
    parser.add_argument("--rev", help="read the sources of this git revision")
    args = parser.parse_args()
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

    kept = True
    for i, piece in enumerate(args.piece or ["engine", "application"]):
        if i:
            print()
        kept = draw(piece, top, args.rev) and kept
    return 0 if kept else 1


if __name__ == "__main__":
    sys.exit(main())
