#!/usr/bin/env python3
"""Reads a ctest log (Testing/Temporary/LastTest.log) for what ctest lets pass.

ctest counts a Qt Test program with skipped functions as passed, and one that
printed some lines and then ended with status 0 (a child of it that returned
into the test's code, an exit() on a path that should not take it) as passed
too. This fails, naming the test:
  - a skip that README.md's lists (under "Tests") do not allow: each item
    names one reason, exactly as Qt Test prints it after the function, and the
    test programs (and, where given, their functions) that may skip with it;
    the list "skips: without root" counts only when the tests run without
    root;
  - a Qt Test program's output that does not end its run with a Totals line;
  - a test's output with no Qt Test run at all (a program that ended with
    status 0 before running anything), unless README.md's list "not Qt Test
    programs" names the test.

Usage: tools/skipcheck.py [--root | --no-root] README.md LastTest.log
(--root and --no-root stand for the tests' user; the default is this
process's.)
"""

import os
import re
import sys

MACHINE_LIST = "skips: conditions of the machine"
ROOT_LIST = "skips: without root"
PLAIN_LIST = "not Qt Test programs"

# Qt Test's lines; one may follow what a child process wrote to the same
# stream without a newline, so each is looked for anywhere on a line.
SKIP_MARK = "SKIP   : "
START_RE = re.compile(r"\*{9} Start testing of \S+ \*{9}")
TOTALS_RE = re.compile(r"Totals: \d+ passed, \d+ failed, \d+ skipped")
# The test of the log's next block: "12/200 Test: name".
TEST_RE = re.compile(r"^\d+/\d+ Test: (\S+)$")
END_OF_OUTPUT = "<end of output>"

NAME_RE = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


class ListError(Exception):
    pass


def read_list(readme, marker):
    """The items under "<!-- marker -->", each (reason, {program: functions}).

    An item reads: - `reason` in `program` (`function`, `function`),
    `program`: why. The reason is the item's first text in backquotes; the
    tests are the backquoted names between it and the first colon outside
    backquotes, each program's functions in brackets after it."""
    lines = readme.splitlines()
    try:
        start = lines.index("<!-- %s -->" % marker) + 1
    except ValueError:
        raise ListError("README.md has no list <!-- %s -->" % marker)
    items = []
    for line in lines[start:]:
        if not line.startswith("- "):
            break
        m = re.match(r"- `([^`]+)` in ((?:[^`:]|`[^`]*`)*):", line)
        if not m:
            raise ListError("README.md, <!-- %s -->: an item without its reason and tests "
                            "(- `reason` in `program` (`function`): why): %s" % (marker, line))
        reason, where = m.group(1), m.group(2)
        # Each program's functions that may skip; None: every function.
        tests = {}
        rest = where
        for t in re.finditer(r"`([^`]+)`(?:\s*\(([^)]*)\))?", where):
            program = t.group(1)
            functions = set(re.findall(r"`([^`]+)`", t.group(2) or ""))
            for name in [program, *functions]:
                if not NAME_RE.fullmatch(name):
                    raise ListError("README.md, <!-- %s -->: %r is no test's name: %s"
                                    % (marker, name, line))
            if t.group(2) is not None and not functions:
                raise ListError("README.md, <!-- %s -->: no function in the brackets: %s"
                                % (marker, line))
            if not functions or tests.get(program, set()) is None:
                tests[program] = None
            else:
                tests[program] = tests.get(program, set()) | functions
            rest = rest.replace(t.group(0), "", 1)
        if not tests or re.sub(r"[\s,]|\band\b", "", rest):
            raise ListError("README.md, <!-- %s -->: the tests of an item are backquoted "
                            "names, functions in brackets: %s" % (marker, line))
        items.append((reason, tests))
    if not items:
        raise ListError("README.md's list <!-- %s --> is empty" % marker)
    return items


def read_plain_list(readme):
    """The tests named by the items under "<!-- not Qt Test programs -->":
    - `test`: why."""
    lines = readme.splitlines()
    try:
        start = lines.index("<!-- %s -->" % PLAIN_LIST) + 1
    except ValueError:
        raise ListError("README.md has no list <!-- %s -->" % PLAIN_LIST)
    tests = set()
    for line in lines[start:]:
        if not line.startswith("- "):
            break
        m = re.match(r"- `([^`]+)`:", line)
        if not m or not NAME_RE.fullmatch(m.group(1)):
            raise ListError("README.md, <!-- %s -->: an item without its test (- `test`: why): %s"
                            % (PLAIN_LIST, line))
        tests.add(m.group(1))
    return tests


# The row's name in brackets may hold brackets of its own, in pairs: what
# follows the bracket that closes it is the skip's whole message. A message
# that holds ") " and then a listed reason is a longer message, not that
# reason.
SKIP_RE = re.compile(r"(?:\w+::)+(\w+)\([^()]*(?:\([^()]*\)[^()]*)*\) (.*)")


def skip_allowed(test, skip, items):
    """Whether the text after "SKIP   : " ("Class::function(row) reason") is a
    skip the items allow test."""
    m = SKIP_RE.fullmatch(skip)
    if not m:
        return False
    for reason, tests in items:
        if test not in tests or m.group(2) != reason:
            continue
        if tests[test] is None or m.group(1) in tests[test]:
            return True
    return False


def read_log(text):
    """Each test's output in the log: a list of (test, lines)."""
    blocks = []
    test, output = None, None
    for line in text.splitlines():
        m = TEST_RE.match(line)
        if m:
            test, output = m.group(1), None
        elif test is not None and output is None and line == "Output:":
            output = []
        elif output is not None:
            if line == END_OF_OUTPUT:
                # The dashes ctest writes under "Output:".
                if output and re.fullmatch(r"-+", output[0]):
                    output = output[1:]
                blocks.append((test, output))
                test, output = None, None
            else:
                output.append(line)
    return blocks


def has_run(lines):
    """Whether a Qt Test run started in the output."""
    return any(START_RE.search(line) for line in lines)


def unfinished_runs(lines):
    """How many of the Qt Test runs in a program's output end without their
    Totals line."""
    open_runs = 0
    missing = 0
    for line in lines:
        if START_RE.search(line):
            missing += open_runs
            open_runs = 1
        if TOTALS_RE.search(line):
            open_runs = 0
    return missing + open_runs


def check(readme, log, root):
    items = read_list(readme, MACHINE_LIST)
    if not root:
        items += read_list(readme, ROOT_LIST)
    plain = read_plain_list(readme)
    blocks = read_log(log)
    if not blocks:
        print("the test log holds no test's output", file=sys.stderr)
        return 1
    failed = 0
    for test, lines in blocks:
        for line in lines:
            at = line.find(SKIP_MARK)
            if at < 0:
                continue
            skip = line[at + len(SKIP_MARK):]
            if skip_allowed(test, skip, items):
                print("skipped on this machine: %s: %s" % (test, skip))
            else:
                print("skipped for a reason that README.md (Tests) does not list for this "
                      "test: %s: %s" % (test, skip), file=sys.stderr)
                failed = 1
        if test not in plain and not has_run(lines):
            print("the output of %s holds no Qt Test run: the program ended before running "
                  "its tests, or README.md (Tests) does not list it among the tests that are "
                  "not Qt Test programs" % test, file=sys.stderr)
            failed = 1
        if unfinished_runs(lines):
            print("the Qt Test output of %s ends without its Totals line: the program "
                  "crashed or was ended in the middle" % test, file=sys.stderr)
            failed = 1
    return failed


def main(argv):
    root = os.geteuid() == 0
    args = argv[1:]
    if args and args[0] in ("--root", "--no-root"):
        root = args.pop(0) == "--root"
    if len(args) != 2:
        print("usage: tools/skipcheck.py [--root | --no-root] README.md LastTest.log",
              file=sys.stderr)
        return 2
    readme_path, log_path = args
    try:
        with open(readme_path, encoding="utf-8") as f:
            readme = f.read()
        with open(log_path, encoding="utf-8", errors="replace") as f:
            log = f.read()
    except OSError as e:
        print("the skips cannot be checked: %s" % e, file=sys.stderr)
        return 1
    try:
        return check(readme, log, root)
    except ListError as e:
        print(e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
