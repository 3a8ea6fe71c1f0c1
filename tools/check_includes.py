#!/usr/bin/env python3
"""Fails when a quoted include of the tree gets round the layering.

usage: tools/check_includes.py BUILD_DIR...

A quoted include names a header beside the file ("temp_folder.h"), or one of a
layer's folder ("console_link/protocol.h"), and then that folder must be one of
the include roots the file's target is compiled with: its own layer's, or one
of a layer it links, directly or through PUBLIC links. A path with "." or ".."
in it is refused whatever it reaches, since the compiler resolves it from the
file's own folder, past the include roots.

What each target is compiled with comes from the include_rules.txt that
configuring writes into each build tree given (see cmake/layers.cmake). A
source is checked against every target that compiles it, a layer's header
against its layer library, and any other header against the targets of the
sources that include it.
"""
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]*)"')


def read_rules(build_dirs):
    """Returns the layer folders by library, and each target's sources and the
    folders of the include roots it is compiled with."""
    layer_folders, targets = {}, {}
    for build_dir in build_dirs:
        path = os.path.join(build_dir, "include_rules.txt")
        if not os.path.isfile(path):
            sys.exit(f"check_includes: no {path}; configure {build_dir} first")
        roots, target_lines = {}, []
        with open(path, encoding="utf-8") as rules:
            for line in rules:
                fields = line.rstrip("\n").split("\t")
                if fields[0] == "layer":
                    _, name, folder, root = fields
                    layer_folders[name] = folder
                    roots[root] = folder
                elif fields[0] == "target":
                    target_lines.append(fields[1:])
        for name, sources, include_dirs in target_lines:
            seen = {roots[d] for d in include_dirs.split(";") if d in roots}
            # A target of both builds may include only what it sees in each.
            target = targets.setdefault(name, (set(), seen))
            target[0].update(sources.split(";"))
            target[1].intersection_update(seen)
    return layer_folders, targets


def quoted_includes(path):
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def unit_circles(includes):
    """Returns one circle of units through each group of units of a folder
    that include each other, as the units' paths without their endings."""
    edges = {}
    for path, found in includes.items():
        folder, unit = os.path.dirname(path), os.path.splitext(path)[0]
        edges.setdefault(unit, set())
        for _, include in found:
            header = os.path.join(folder, include) if "/" not in include else include
            other = os.path.splitext(header)[0]
            if os.path.dirname(header) == folder and other != unit:
                edges[unit].add(other)
    # Tarjan's strongly connected components, without recursion.
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            unit, successors = work[-1]
            for other in successors:
                if other not in edges:
                    continue
                if other not in index:
                    index[other] = low[other] = len(index)
                    stack.append(other)
                    on_stack.add(other)
                    work.append((other, iter(sorted(edges[other]))))
                    break
                if other in on_stack:
                    low[unit] = min(low[unit], index[other])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[unit])
                if low[unit] == index[unit]:
                    group = set()
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        group.add(member)
                        if member == unit:
                            break
                    if len(group) > 1:
                        groups.append(group)
    circles = []
    for group in groups:
        # The shortest way from the group's first unit back to itself.
        first = min(group)
        came_from, frontier = {}, [first]
        while first not in came_from:
            following = []
            for unit in frontier:
                for other in sorted(edges[unit] & group):
                    if other not in came_from:
                        came_from[other] = unit
                        following.append(other)
            frontier = following
        circle, unit = [first], came_from[first]
        while unit != first:
            circle.append(unit)
            unit = came_from[unit]
        circles.append([first] + circle[:0:-1] + [first])
    return circles


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[2])
    layer_folders, targets = read_rules(sys.argv[1:])
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    library_of_folder = {folder: name for name, folder in layer_folders.items()}
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], check=True, capture_output=True,
                           text=True).stdout.split()
    includes = {path: list(quoted_includes(path)) for path in files}
    problems = []

    # The targets each file is compiled in.
    compiled_in = {path: [] for path in files}
    for name, (sources, _) in targets.items():
        for source in sources:
            if source in compiled_in:
                compiled_in[source].append(name)
    for path in files:
        folder = os.path.dirname(path)
        if path.endswith(".h") and folder in library_of_folder:
            compiled_in[path] = [library_of_folder[folder]]
    # Other headers go with the sources that include them, also through other headers.
    changed = True
    while changed:
        changed = False
        for path in files:
            folder = os.path.dirname(path)
            for _, include in includes[path]:
                header = os.path.join(folder, include)
                if "/" in include or header not in compiled_in or folder in library_of_folder:
                    continue
                for name in compiled_in[path]:
                    if name not in compiled_in[header]:
                        compiled_in[header].append(name)
                        changed = True

    for path in files:
        folder = os.path.dirname(path)
        if not compiled_in[path]:
            problems.append(f"{path}: no target of {', '.join(sys.argv[1:])} compiles it")
            continue
        for number, include in includes[path]:
            where = f"{path}:{number}: \"{include}\""
            parts = include.split("/")
            if include.startswith("/") or "." in parts or ".." in parts:
                problems.append(f"{where}: a relative path; name the layer's folder instead")
            elif len(parts) == 1:
                if not os.path.isfile(os.path.join(folder, include)):
                    problems.append(f"{where}: no such header beside the file")
            else:
                wanted = os.path.dirname(include)
                for name in compiled_in[path]:
                    seen = targets[name][1]
                    if wanted not in seen:
                        problems.append(f"{where}: {name} links no layer of {wanted}/ "
                                        f"(it sees {', '.join(sorted(seen)) or 'none'})")
    for circle in unit_circles(includes):
        problems.append(f"{os.path.dirname(circle[0])}/: a circle of includes: "
                        f"{' -> '.join(os.path.basename(unit) for unit in circle)}")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
