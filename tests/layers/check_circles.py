#!/usr/bin/env python3
"""No two files of a layer call each other in a circle.

  check_circles.py NM LIBRARY

Reads the external symbols of each member of the static library LIBRARY
with NM: a file that uses a symbol another file defines depends on it.
Fails naming each circle of that graph, its files in order and the symbols
that tie them; passes printing the graph.

Which file a symbol ties to: a symbol defined in one file alone belongs
to it, whatever its binding (a class's vtable is weak on ELF, yet only the
file of its first out-of-line virtual function emits it, and the others
use it from there). A symbol defined in several files is a header's inline
or template compiled into each of its users (weak on ELF; on PE a COMDAT,
which nm shows as T): it ties no user to another, and what it calls shows
as each user's own undefined symbols, so a circle through a header is
still seen. A use of such a symbol by a file that has no copy would tie it
to an unknown one of them: that is refused too rather than guessed.
"""

import os
import shutil
import subprocess
import sys
from collections import defaultdict


def read_members(nm, library):
    """{member: (defined symbols, used symbols)}"""
    out = subprocess.run([nm, "-g", "-P", "-A", library], check=True,
                         capture_output=True, text=True).stdout
    members = defaultdict(lambda: (set(), set()))
    defaults = defaultdict(set)
    for line in out.splitlines():
        # "<library>[<member>]: <symbol> <type> [<value> [<size>]]"
        where, sep, rest = line.rpartition("]: ")
        fields = rest.split()
        if not sep or "[" not in where or len(fields) < 2:
            continue
        member = where[where.index("[") + 1:]
        symbol, kind = fields[0], fields[1]
        defined, used = members[member]
        if symbol.startswith(".weak."):
            # PE: the default of the weak symbol named next; absolute where
            # the weak symbol is only used.
            if kind != "A":
                defaults[member].add(symbol)
        elif kind == "U" or len(fields) == 2:
            # Undefined, weak or not: it has no value.
            used.add(symbol)
        elif kind != "N":
            defined.add(symbol)
    for member, names in defaults.items():
        defined, used = members[member]
        for symbol in list(used):
            if any(n.startswith(f".weak.{symbol}.") for n in names):
                used.discard(symbol)
                defined.add(symbol)
    return members


def file_of(member):
    for suffix in (".obj", ".o"):
        if member.endswith(suffix):
            return member[:-len(suffix)]
    return member


def graph_of(members):
    """({file: {file: [symbols]}}, [(file, symbol, [owners])])"""
    owners = defaultdict(list)
    for member, (defined, _) in members.items():
        for symbol in defined:
            owners[symbol].append(file_of(member))
    edges = {file_of(m): defaultdict(list) for m in members}
    unknown = []
    for member, (_, used) in members.items():
        user = file_of(member)
        for symbol in sorted(used):
            found = owners.get(symbol, [])
            if len(found) == 1:
                edges[user][found[0]].append(symbol)
            elif len(found) > 1:
                unknown.append((user, symbol, sorted(found)))
    return edges, unknown


def strongly_connected(edges):
    """The groups of files that reach each other, of two files or more."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(start):
        # Tarjan's, without recursion.
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, targets = work[-1]
            for target in targets:
                if target not in index:
                    index[target] = low[target] = len(index)
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(edges[target]))))
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    group = []
                    while True:
                        top = stack.pop()
                        on_stack.discard(top)
                        group.append(top)
                        if top == node:
                            break
                    if len(group) > 1:
                        groups.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return sorted(groups)


def shortest_circle(edges, group, start):
    """The files of a shortest circle through start within group."""
    came_from = {start: None}
    queue = [start]
    for node in queue:
        for target in sorted(edges[node]):
            if target == start:
                path = [node]
                while came_from[path[-1]] is not None:
                    path.append(came_from[path[-1]])
                return list(reversed(path)) + [start]
            if target in group and target not in came_from:
                came_from[target] = node
                queue.append(target)
    raise AssertionError(f"{start} is in no circle")


def demangler(nm):
    head, tail = os.path.split(nm)
    if tail.endswith("nm"):
        beside = os.path.join(head, tail[:-2] + "c++filt")
        if os.access(beside, os.X_OK):
            return beside
    return shutil.which("c++filt")


def readable(nm, symbols):
    tool = demangler(nm)
    if not tool or not symbols:
        return {s: s for s in symbols}
    out = subprocess.run([tool], input="\n".join(symbols) + "\n",
                         check=True, capture_output=True, text=True).stdout
    return dict(zip(symbols, out.splitlines()))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    nm, library = sys.argv[1:]
    members = read_members(nm, library)
    if not members:
        sys.exit(f"{library}: no member with an external symbol")
    edges, unknown = graph_of(members)
    circles = []
    for group in strongly_connected(edges):
        covered = set()
        for start in group:
            if start not in covered:
                circle = shortest_circle(edges, group, start)
                covered.update(circle)
                circles.append(circle)

    name = readable(nm, sorted({s for f in edges for t in edges[f]
                                for s in edges[f][t]} |
                               {s for _, s, _ in unknown}))
    if circles or unknown:
        for circle in circles:
            print("circle: " + " -> ".join(circle))
            for user, owner in zip(circle, circle[1:]):
                for symbol in edges[user][owner]:
                    print(f"  {user} uses {name[symbol]} of {owner}")
        for user, symbol, found in unknown:
            print(f"{user} uses {name[symbol]}, defined in "
                  f"{', '.join(found)}: which one is not known")
        sys.exit(f"{library}: " + ("files that call each other in a circle"
                                   if circles else
                                   "a use of a symbol that several define"))
    for user in sorted(edges):
        if edges[user]:
            print(f"{user} -> {', '.join(sorted(edges[user]))}")
    print(f"no circle among {len(edges)} files")


if __name__ == "__main__":
    main()
