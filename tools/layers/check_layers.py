#!/usr/bin/env python3
"""Checks that the code under src/ keeps the layers of allowed-edges.txt.

Reads the build's list of every library's files and link list (layers/targets.txt, written by
CMake) and fails when:
  - a file under src/ belongs to no library or program;
  - an #include "..." reaches a library the table does not allow, or a private header of another
    library, or a public header includes a private one of its own library;
  - a link list names a library the table does not allow, or the table has an edge that no
    include and no link list uses (so the table and the build agree);
  - the table and the build do not name the same libraries.
With --dot it prints the graph of the includes (Graphviz text) instead.
"""

import argparse
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_table(path):
    """{library: the libraries it may use}; an indented line goes on with the line above."""
    allowed = {}
    last = None
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        indented = line[:1].isspace()
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if indented and last is not None:
            allowed[last] |= set(line.split())
            continue
        name, sep, rest = line.partition(":")
        if not sep:
            sys.exit(f"{path}:{number}: expected '<library>: <libraries it may use>'")
        last = name.strip()
        allowed[last] = set(rest.split())
    return allowed


def read_build(path):
    owner, public, links = {}, set(), {}
    for line in open(path, encoding="utf-8"):
        kind, target, *rest = line.rstrip("\n").split("\t")
        if kind == "file":
            visibility, file = rest
            owner[file] = target
            if visibility == "public":
                public.add(file)
        elif kind == "links":
            links[target] = set(rest[0].split()) if rest and rest[0] else set()
    return owner, public, links


def includes(root, file):
    """(line number, spelling, the file under root it resolves to or None) per quoted include."""
    folder = os.path.dirname(file)
    with open(os.path.join(root, file), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            spelling = match.group(1)
            # As the compiler looks: beside the including file first, then from the source root.
            for candidate in (os.path.join(folder, spelling), os.path.join("src", spelling)):
                candidate = os.path.normpath(candidate)
                if os.path.isfile(os.path.join(root, candidate)):
                    yield number, spelling, candidate
                    break
            else:
                yield number, spelling, None


def source_files(root):
    for folder, _, names in os.walk(os.path.join(root, "src")):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.relpath(os.path.join(folder, name), root)


def check(root, allowed, owner, public, links):
    errors = []
    edges = collections.Counter()
    for target in sorted(set(links) - set(allowed)):
        errors.append(f"{target} is built but not in the table")
    for target in sorted(set(allowed) - set(links)):
        errors.append(f"{target} is in the table but not built")
    for target, used in sorted(links.items()):
        for library in sorted(used - allowed.get(target, set())):
            errors.append(f"{target} links {library}: {target} → {library} is not allowed")
    for file in sorted(source_files(root)):
        target = owner.get(file)
        if target is None:
            errors.append(f"{file} is in no library's list")
            continue
        for number, spelling, header in includes(root, file):
            if header is None or header not in owner:
                continue  # generated (.moc) or outside src/
            where = f"{file}:{number} includes {spelling}"
            used = owner[header]
            if used == target:
                if file in public and header not in public:
                    errors.append(f"{where}: a public header of {target} includes a private one")
                continue
            edges[(target, used)] += 1
            if used not in allowed.get(target, set()):
                errors.append(f"{where}: {target} → {used} is not allowed")
            elif header not in public:
                errors.append(f"{where}: private to {used}")
    # The table says what is used, no more: an edge nothing uses any longer goes from it.
    for target, may in sorted(allowed.items()):
        for library in sorted(may):
            if (target, library) not in edges and library not in links.get(target, set()):
                errors.append(f"{target} → {library} is in the table but nothing uses it")
    return errors, edges


def dot(edges):
    lines = ["digraph layers {", "    rankdir=BT;", "    node [shape=box];"]
    for (source, target), count in sorted(edges.items()):
        lines.append(f'    "{source}" -> "{target}" [label="{count}"];')
    lines.append("}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--build", required=True, help="layers/targets.txt of a configured build")
    parser.add_argument("--table", help="allowed edges (default: allowed-edges.txt beside this)")
    parser.add_argument("--dot", action="store_true", help="print the include graph (Graphviz)")
    args = parser.parse_args()
    here = os.path.dirname(os.path.abspath(__file__))
    table = args.table or os.path.join(here, "allowed-edges.txt")
    owner, public, links = read_build(args.build)
    errors, edges = check(args.root, read_table(table), owner, public, links)
    if args.dot:
        print(dot(edges))
        return 0
    for error in errors:
        print(error)
    if errors:
        print(f"{len(errors)} layer errors (table: {table})")
        return 1
    print(f"layers kept: {sum(edges.values())} includes across {len(edges)} edges")
    return 0


if __name__ == "__main__":
    sys.exit(main())
