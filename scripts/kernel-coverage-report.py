#!/usr/bin/env python3
"""Line coverage of the kernel sources from the .gcda files a coverage run left.

Usage: kernel-coverage-report.py SOURCE_ROOT OBJECT_FOLDER

Runs gcov on every .gcda file under OBJECT_FOLDER and, for the sources in the
kernel folders below, merges the line counts of every translation unit that
includes them: a line ran when it ran in any. Prints each source's lines run
of its lines with code, then each line that never ran, with its text.
"""
import json
import os
import subprocess
import sys

KERNEL_FOLDERS = ("ofx-plugins/morlaineTexture/sources/processors/cuda/",
                  "ofx-plugins/libraries/zvkCommon/processors/cuda/")


def gcov_files(gcda):
    """The gcov JSON records of one object's data file."""
    result = subprocess.run(["gcov", "--json-format", "--stdout", "--object-directory", os.path.dirname(gcda), gcda],
                            capture_output=True, text=True, check=True)
    for document in result.stdout.splitlines():
        if document.strip():
            yield from json.loads(document)["files"]


def kernel_source(path, root):
    """The source's path below root when it lies in a kernel folder, else None."""
    relative = os.path.relpath(os.path.realpath(path), root)
    return relative if relative.startswith(KERNEL_FOLDERS) else None


def merged_counts(root, objects):
    """{source: {line: count}} over every translation unit."""
    counts = {}
    for folder, _, names in os.walk(objects):
        for name in names:
            if not name.endswith(".gcda"):
                continue
            for record in gcov_files(os.path.join(folder, name)):
                source = kernel_source(record["file"], root)
                if source is None:
                    continue
                lines = counts.setdefault(source, {})
                for line in record["lines"]:
                    number = line["line_number"]
                    lines[number] = lines.get(number, 0) + line["count"]
    return counts


def main():
    root, objects = os.path.realpath(sys.argv[1]), sys.argv[2]
    counts = merged_counts(root, objects)
    total_run = total = 0
    missed = []
    for source in sorted(counts):
        lines = counts[source]
        run = sum(1 for count in lines.values() if count > 0)
        total_run += run
        total += len(lines)
        print(f"{run:5d} of {len(lines):5d} lines run  {source}")
        with open(os.path.join(root, source), encoding="utf-8") as text:
            source_lines = text.read().splitlines()
        missed += [(source, number, source_lines[number - 1].strip())
                   for number in sorted(lines) if lines[number] == 0]
    print(f"{total_run:5d} of {total:5d} lines run in all")
    print("lines no case ran:")
    for source, number, text in missed:
        print(f"{source}:{number}: {text}")


if __name__ == "__main__":
    main()
