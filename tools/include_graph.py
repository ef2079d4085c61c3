#!/usr/bin/env python3
"""The folder include graph of the sources, derived from their #include lines.

A file in folder A that includes "B/name.h" makes an edge A -> B. The graph is drawn
at two levels: the top-level folders (console, runner, pcxview, tools, ...) and the
folders inside the runner (runner/core, runner/text, ...). Each level must be free of
cycles: a folder may use only the folders below it.

  include_graph.py [--root DIR] [--print]

Inside the runner only the platform folder reaches the console: the one seam between
the lessons and the emulated PC (the program's own main.cpp, above every folder, makes
the console).

Exits 0 when both levels have no cycle and the seam holds, 1 naming each fault
otherwise, 2 on bad use.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
# Folders outside the program sources: tests, benchmarks and the build.
# The one runner folder that may include the console's headers.
SEAM = ("runner/platform", "console")
SKIPPED = {"tests", "bench", "build", "build-asan", "examples", "scripts", ".git", ".ci"}


def source_files(root):
    for top in sorted(os.listdir(root)):
        if top in SKIPPED or top.startswith(".") or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = sorted(d for d in subfolders if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/")


def level_of(path, depth):
    """The folder of `path` at `depth`: `runner/text` at depth 2, `runner` at depth 1.
    None when the path is not that deep inside a folder."""
    parts = path.split("/")[:-1]
    if len(parts) < depth:
        return None
    return "/".join(parts[:depth])


def include_edges(root):
    """(including file, included path) for every quoted include that names a file of
    the tree by its path from the root."""
    for path in source_files(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        for included in INCLUDE.findall(text):
            if os.path.isfile(os.path.join(root, included)):
                yield path, included


def folder_graph(edges, depth, within):
    graph = {}
    for path, included in edges:
        if within and not (path.startswith(within + "/") and included.startswith(within + "/")):
            continue
        source, target = level_of(path, depth), level_of(included, depth)
        if source is None or target is None:
            continue
        graph.setdefault(source, set())
        graph.setdefault(target, set())
        if source != target:
            graph[source].add(target)
    return graph


def find_cycle(graph):
    """One cycle as a list of folders (first == last), or None."""
    WHITE, GREY, BLACK = 0, 1, 2
    colour = {node: WHITE for node in graph}
    stack = []

    def visit(node):
        colour[node] = GREY
        stack.append(node)
        for nxt in sorted(graph[node]):
            if colour[nxt] == GREY:
                return stack[stack.index(nxt):] + [nxt]
            if colour[nxt] == WHITE:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        colour[node] = BLACK
        return None

    for node in sorted(graph):
        if colour[node] == WHITE:
            found = visit(node)
            if found:
                return found
    return None


def main():
    parser = argparse.ArgumentParser(description="Check the folder include graph for cycles.")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        help="the source tree (default: the one this script is in)")
    parser.add_argument("--print", action="store_true", help="print each folder and what it includes")
    args = parser.parse_args()
    if not os.path.isdir(args.root):
        print(f"include_graph: {args.root}: not a folder", file=sys.stderr)
        return 2

    edges = list(include_edges(args.root))
    levels = [("top-level folders", folder_graph(edges, 1, None)),
              ("runner folders", folder_graph(edges, 2, "runner"))]
    status = 0
    for name, graph in levels:
        if args.print:
            print(f"{name}:")
            for folder in sorted(graph):
                print(f"  {folder} -> {' '.join(sorted(graph[folder])) or '-'}")
        cycle = find_cycle(graph)
        if cycle:
            print(f"include_graph: the {name} include one another: {' -> '.join(cycle)}",
                  file=sys.stderr)
            status = 1
    seam, below = SEAM
    for path, included in edges:
        folder = level_of(path, 2)
        if (folder and folder.startswith("runner/") and folder != seam
                and included.startswith(below + "/")):
            print(f"include_graph: {path} includes {included}: only {seam} reaches {below}/",
                  file=sys.stderr)
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
