#!/usr/bin/env python3
"""Lists include cycles between the subfolders of plugin/ (or engine/).

Every #include "plugin/<folder>/..." in a file of plugin/<other>/ is an edge
<other> -> <folder>. A cycle is a strongly connected group of two or more
folders; each is printed with the includes that close it. With --layers the
includes that point up the layer order are printed too, and with
--links FILE the includes of a folder that its library does not link.

Exit status: 0 when nothing was found, 1 otherwise.
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

# From the bottom. A folder includes folders of lower layers; includes
# inside one layer are allowed as long as they form no cycle.
PLUGIN_LAYERS = [
    ["core"],
    ["amp", "cab", "fx", "chain"],
    ["presets", "midi", "library", "state"],
    ["processor", "controller", "bindings"],
    ["editor", "tone3000", "update"],
    ["entry"],
]
ENGINE_LAYERS = [
    ["support"],
    ["model", "bridge"],
    ["fused", "capture"],
    ["amp"],
]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")


def folder_of(root, path):
    rel = os.path.relpath(path, root)
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def collect_edges(repo, top):
    """Returns {(from, to): [(file, line, included)]} for top/ subfolders."""
    root = os.path.join(repo, top)
    edges = {}
    for dirpath, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(dirpath, name)
            src = folder_of(root, path)
            if src is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                inc = m.group(1)
                parts = inc.split("/")
                if len(parts) < 3 or parts[0] != top:
                    continue
                dst = parts[1]
                if dst == src:
                    continue
                line = text.count("\n", 0, m.start()) + 1
                where = os.path.relpath(path, repo)
                edges.setdefault((src, dst), []).append((where, line, inc))
    return edges


def strongly_connected(nodes, succ):
    """Tarjan's algorithm; returns the groups of two or more nodes."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(succ.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return groups


def layer_index(layers):
    return {name: i for i, group in enumerate(layers) for name in group}


def read_links(path):
    """Lines "folder: dep dep ..." -> {folder: set(deps)}."""
    links = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#") or ":" not in line:
                continue
            name, deps = line.split(":", 1)
            links[name.strip()] = set(deps.split())
    return links


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repo", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--top", default="plugin", choices=["plugin", "engine"])
    parser.add_argument("--layers", action="store_true",
                        help="also list includes that point up the layer order")
    parser.add_argument("--links", metavar="FILE",
                        help="also list includes of a folder its library does not link")
    parser.add_argument("--graph", action="store_true",
                        help="print each folder with the folders it includes, and stop")
    parser.add_argument("--verbose", action="store_true", help="print every include of a cycle")
    parser.add_argument("--quiet", action="store_true", help="print problems only")
    args = parser.parse_args()
    repo = os.path.abspath(args.repo)

    edges = collect_edges(repo, args.top)
    succ = {}
    for (a, b) in edges:
        succ.setdefault(a, set()).add(b)
    nodes = set(succ) | {b for s in succ.values() for b in s}
    if args.graph:
        for name in sorted(nodes):
            print(f"{name}: {' '.join(sorted(succ.get(name, ())))}")
        return 0
    found = 0

    for group in strongly_connected(nodes, succ):
        found += 1
        print(f"cycle: {' <-> '.join(group)}")
        members = set(group)
        pairs = [f"{a} <-> {b}" for (a, b) in sorted(edges)
                 if a < b and a in members and b in members and (b, a) in edges]
        if pairs:
            print(f"  two-way: {', '.join(pairs)}")
        for (a, b), where in sorted(edges.items()):
            if a in members and b in members:
                shown = where if args.verbose else where[:1]
                for f, line, inc in shown:
                    print(f"  {a} -> {b}: {f}:{line} includes {inc}")
                if len(where) > len(shown):
                    print(f"    (+{len(where) - len(shown)} more)")

    if args.layers:
        layers = layer_index(PLUGIN_LAYERS if args.top == "plugin" else ENGINE_LAYERS)
        for (a, b), where in sorted(edges.items()):
            if a in layers and b in layers and layers[b] > layers[a]:
                found += 1
                f, line, inc = where[0]
                more = f" (+{len(where) - 1} more)" if len(where) > 1 else ""
                print(f"against the layers: {a} -> {b}: {f}:{line} includes {inc}{more}")

    if args.links:
        links = read_links(args.links)
        for (a, b), where in sorted(edges.items()):
            if a in links and b not in links[a]:
                found += 1
                for f, line, inc in where:
                    print(f"not linked: {a} -> {b}: {f}:{line} includes {inc}")

    if not found and not args.quiet:
        print(f"{args.top}/: no include cycle between subfolders")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
