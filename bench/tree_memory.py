#!/usr/bin/env python3
"""Memory of a process tree, two ways: PSS summed over the tree, and the tree's own footprint
with every physical page it maps counted once. PSS splits a shared page among every process on
the machine that maps it, so other programs using the same libraries (other WebKit programs,
for instance) make a tree's PSS smaller; the footprint does not depend on them and is what the
tree's PSS would be if it ran alone.

usage: tree_memory.py PID   (prints "pss_kb footprint_kb"; needs root for page frame numbers)
"""
import os
import struct
import sys


def tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
        children.setdefault(parent, []).append(int(entry))
    pids, todo = [], [root]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        todo.extend(children.get(pid, []))
    return pids


def resident_ranges(pid):
    """Address ranges of the mappings that have pages in memory, from smaps."""
    ranges, current = [], None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            first = line.split(None, 1)[0]
            if "-" in first and not first.endswith(":"):
                start, end = (int(x, 16) for x in first.split("-"))
                current = (start, end)
            elif first == "Rss:" and int(line.split()[1]) > 0:
                ranges.append(current)
    return ranges


def frames(pid, page):
    found = set()
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for start, end in resident_ranges(pid):
            pagemap.seek(start // page * 8)
            data = pagemap.read((end - start) // page * 8)
            for (entry,) in struct.iter_unpack("<Q", data):
                if entry >> 63:  # present in memory
                    found.add(entry & ((1 << 55) - 1))
    return found


def main():
    page = os.sysconf("SC_PAGE_SIZE")
    pss, pages = 0, set()
    for pid in tree(int(sys.argv[1])):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                pss += sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
            pages |= frames(pid, page)
        except OSError:
            continue  # gone meanwhile
    print(pss, len(pages) * page // 1024)


if __name__ == "__main__":
    main()
