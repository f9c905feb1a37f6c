#!/usr/bin/env python3
"""The folder pictures of the engine and of the application, drawn from their includes and declarations.

Each folder of a piece is a room: the folders under Core/vazURIdav/src (the
engine) and under Core/ZDHelper (the application). A room may include only
rooms below it in the piece's order; an include of a room above is an arrow
that runs back up, and two rooms that include each other are a pair. A form
(".ui") includes the header of each custom widget it names, as the code
made from it does. A function declared in one room and defined only in
other rooms is an arrow from the declaring room to the defining ones: the
room cannot be linked without them, whatever its includes say. Prints, for
each piece, each room with the rooms it includes, then every arrow back up
(by includes, then by declarations) and every pair with the files that
make them. Exit status 1 when a piece has an arrow back up, a pair, a room
its order does not place, or (in the application) a header name that two
rooms hold.

The engine includes by room ("media/recorder.h"); the application includes
flat ("qmyrecordbar.h", its include path holds every folder), so there a
header belongs to the folder that holds it, "ui_<form>.h" to the folder of
"<form>.ui" and a header made from "<name>.in" to the folder of the ".in".

Declarations are read without a compiler: comments, texts and preprocessor
lines are left out, function bodies skipped, and a function is named by its
class and name ("RecordKeeper::start") or, outside a class, by its name
alone. A declaration that nothing in the piece defines (a library's, a
signal's, a pure virtual one) draws no arrow.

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
# The header of each custom widget of a form, as uic includes it.
FORM_HEADER = re.compile(r"<customwidget>.*?<header[^>]*>\s*([^<\s]+)\s*</header>", re.DOTALL)

# What the declaration reader leaves out before it looks at the text.
NOISE = re.compile(
    r"//[^\n]*"                               # line comments
    r"|/\*.*?\*/"                              # block comments
    r"|R\"([^(\s]*)\(.*?\)\1\""                # raw texts
    r"|\"(?:\\.|[^\"\\\n])*\""                # texts
    r"|'(?:\\.|[^'\\\n])*'"                   # characters
    r"|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*",          # preprocessor lines
    re.DOTALL | re.MULTILINE)
# Access labels and the Qt macros that open a class body without a ";".
LABELS = re.compile(
    r"^(?:(?:public|protected|private)(?:\s+(?:slots|Q_SLOTS))?\s*:(?!:)"
    r"|(?:signals|Q_SIGNALS)\s*:(?!:)|Q_OBJECT\b|Q_GADGET\b)\s*")
FUNCTION_NAME = re.compile(r"((?:\w+\s*::\s*)*~?\s*\w+)\s*$")
CLASS_HEAD = re.compile(r"^(?:template\s*<.*>\s*)?(?:class|struct|union)\s+(?:\w+\s+)*?"
                        r"(?:\w+\s*::\s*)*(\w+)\s*(?:final\s*)?(?::(?!:)[^{]*)?$", re.DOTALL)
# A macro's call that stands without a ";" before what follows it.
MACRO_CALL = re.compile(r"^[A-Z][A-Z0-9_]*\s*\(")
NOT_NAMES = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype",
             "alignof", "alignas", "static_assert", "void", "int", "char", "bool", "auto",
             "operator", "throw", "new", "delete", "defined"}


def _blank(match):
    """Keeps the line breaks of what is left out, so nothing else moves."""
    return "\n" * match.group(0).count("\n") or " "


def _function(head, within):
    """The name of the function a statement head declares or defines, or None.

    head is the text before a ";" or a "{"; within is the class it stands in
    or, outside a class, the innermost named namespace."""
    head = " ".join(head.split())
    if re.search(r"\b(?:operator|typedef|using|friend|enum|namespace)\b", head):
        return None
    depth, cut = 0, -1
    for i, c in enumerate(head):
        if c == "<":
            depth += 1
        elif c == ">":
            depth = max(0, depth - 1)
        elif c == "(" and depth == 0:
            cut = i
            break
    if cut < 0:
        return None
    match = FUNCTION_NAME.search(head[:cut])
    if not match:
        return None
    parts = [p.strip() for p in match.group(1).replace(" ", "").split("::")]
    if parts[-1].lstrip("~") in NOT_NAMES or parts[-1].lstrip("~")[:1].isdigit():
        return None
    if len(parts) >= 2:
        return "::".join(parts[-2:])
    return f"{within}::{parts[0]}" if within else parts[0]


def _without_macro_calls(head):
    """The head without the macro calls that open it ("Q_PROPERTY(...)")."""
    while MACRO_CALL.match(head):
        depth = 0
        for i in range(head.index("("), len(head)):
            depth += {"(": 1, ")": -1}.get(head[i], 0)
            if depth == 0:
                break
        else:
            return head
        head = head[i + 1:].lstrip()
    return head


def declarations(text):
    """The functions a source text declares without defining, and those it defines."""
    text = NOISE.sub(_blank, text)
    declared, defined = set(), set()
    # Each open brace: ("namespace"|"class"|"skip", the class's or the
    # namespace's name, in signals). A function outside a class is named by
    # the innermost named namespace it stands in, as it is defined
    # ("SceneCoords::FitAspect", "media::openDecoder").
    scopes = []
    start = 0
    i = 0
    while i < len(text):
        c = text[i]
        if c not in ";{}":
            i += 1
            continue
        head = text[start:i].strip()
        kind = scopes[-1][0] if scopes else "namespace"
        within = scopes[-1][1] if scopes and kind == "class" else None
        if kind == "namespace":
            within = next((s[1] for s in reversed(scopes) if s[0] == "namespace" and s[1]), None)
        if kind != "skip" and head:
            while True:
                head = _without_macro_calls(head)
                label = LABELS.match(head)
                if not label:
                    break
                if kind == "class" and ":" in label.group(0):
                    scopes[-1] = ("class", within, bool(re.match(r"(signals|Q_SIGNALS)\b", head)))
                head = head[label.end():]
        in_signals = kind == "class" and scopes[-1][2]
        if c == "{":
            if kind == "skip":
                scopes.append(("skip", None, False))
            elif re.match(r"^(?:inline\s+)?namespace\b[^(]*$|^extern\s*$", head):
                named = re.search(r"(\w+)\s*$", head)
                name = named.group(1) if named and named.group(1) != "namespace" else None
                scopes.append(("namespace", None if name == "extern" else name, False))
            elif CLASS_HEAD.match(head) and "(" not in head:
                scopes.append(("class", CLASS_HEAD.match(head).group(1), False))
            else:
                name = _function(head, within) if "=" not in head.split("(")[0] else None
                if name:
                    defined.add(name)
                scopes.append(("skip", None, False))
        elif c == "}":
            if scopes:
                scopes.pop()
        elif kind != "skip" and head and not in_signals:
            name = _function(head, within)
            if name:
                tail = head[head.rfind(")") + 1:]
                if re.search(r"=\s*(?:default|delete)\b", tail):
                    defined.add(name)
                elif not re.search(r"=\s*0\b", tail) and "=" not in head.split("(")[0]:
                    declared.add(name)
        start = i + 1
        i += 1
    return declared, defined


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
    declared = {}  # function -> {room: first file that declares it}
    defined = {}  # function -> set of rooms
    for rel in names:
        if os.sep not in rel or not (is_source(rel) or rel.endswith(".ui")):
            continue
        room = rel.split(os.sep)[0]
        text = read(rel)
        if rel.endswith(".ui"):
            included = FORM_HEADER.findall(text)
        else:
            rooms.add(room)
            included = INCLUDE.findall(text)
            said, done = declarations(text)
            for name in said:
                declared.setdefault(name, {}).setdefault(room, rel)
            for name in done:
                defined.setdefault(name, set()).add(room)
        for include in included:
            to = owner(include)
            if to is not None and to != room:
                arrows.setdefault((room, to), []).append(f"{rel}: {include}")

    unplaced = sorted(rooms - set(order_wanted))
    order = [r for r in order_wanted if r in rooms] + unplaced
    rank = {r: i for i, r in enumerate(order)}
    width = max(len(r) for r in order)

    # A room that declares a function it, or a room below it, defines links
    # on its own; otherwise it needs every room that defines it.
    needs = {}  # (from, to) -> list of "file: function"
    for name, where in declared.items():
        makers = defined.get(name, set()) & set(rank)
        for room, rel in where.items():
            if room not in rank or any(rank[m] <= rank[room] for m in makers):
                continue
            for maker in makers:
                needs.setdefault((room, maker), []).append(f"{rel}: {name}")

    print(f"The {piece}'s rooms ({src}), bottom to top:", " ".join(order))
    for room in reversed(order):
        below = sorted((to for (fr, to) in arrows if fr == room and to in rank),
                       key=lambda r: rank[r])
        print(f"  {room:<{width}} -> {' '.join(below) if below else '-'}")

    def listed(title, found, why):
        print(f"{title}: {len(found)}")
        for fr, to in found:
            print(f"  {fr} -> {to}")
            for line in sorted(why[(fr, to)]):
                print(f"      {line}")

    def upward(edges):
        placed = [a for a in edges if a[0] in rank and a[1] in rank]
        return sorted((a for a in placed if rank[a[1]] > rank[a[0]]),
                      key=lambda a: (rank[a[0]], rank[a[1]]))

    back = upward(arrows)
    back_declared = upward(needs)
    both = set(arrows) | set(needs)
    pairs = sorted((a for a in both if a[0] in rank and a[1] in rank and (a[1], a[0]) in both
                    and rank[a[0]] < rank[a[1]]),
                   key=lambda a: (rank[a[0]], rank[a[1]]))
    listed("Arrows back up by includes", back, arrows)
    listed("Arrows back up by declarations (declared here, defined only there)",
           back_declared, needs)
    print(f"Pairs that include or declare each other: {len(pairs)}")
    for low, high in pairs:
        print(f"  {low} <-> {high}")
    if unplaced:
        print("Rooms the order does not place:", " ".join(unplaced))
    if clashes:
        print("Header names held by two rooms:")
        for clash in clashes:
            print(f"  {clash}")
    return not (back or back_declared or pairs or unplaced or clashes)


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
