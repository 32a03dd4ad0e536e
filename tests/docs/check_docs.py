#!/usr/bin/env python3
"""The documentation as a reader uses it:

- every command of the README's ```sh blocks runs as typed, in order, from a folder that looks
  like the top of this tree (each entry a link to the real one, examples/ a copy, so that what
  the commands write lands in the scratch folder and the build in build/ is reused), and exits
  0, or N where its line ends with the comment "# exit N ..."; the one command left out is
  scripts/test, which is what runs this;
- every code block marked <!-- example: PATH ... --> in a Markdown file is the file PATH, line for
  line, so that the examples shown are the ones that CMake builds;
- every relative link of those Markdown files names a file or folder that exists.

    check_docs.py TOP
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

NOT_RUN = {"scripts/test"}
EXPECTED_EXIT = re.compile(r"#\s*exit (\d+)\b")
LINK = re.compile(r"\]\(([^)#\s]+)(?:#[^)]*)?\)")


def blocks(text, language):
    """(first line number, lines) of each fenced block of the language."""
    found, inside, start, lines = [], False, 0, []
    for number, line in enumerate(text.splitlines(), 1):
        if not inside and line.strip() == "```" + language:
            inside, start, lines = True, number + 1, []
        elif inside and line.strip() == "```":
            found.append((start, lines))
            inside = False
        elif inside:
            lines.append(line)
    return found


def marked_blocks(text):
    """(marker line, path, block lines) of each block behind <!-- example: PATH -->."""
    lines, found = text.splitlines(), []
    for number, line in enumerate(lines):
        marker = re.match(r"<!-- example: (\S+)", line.strip())
        if not marker:
            continue
        at = number + 1
        if at >= len(lines) or not lines[at].startswith("```"):
            found.append((number + 1, marker.group(1), None))
            continue
        end = at + 1
        while end < len(lines) and lines[end].strip() != "```":
            end += 1
        found.append((number + 1, marker.group(1), lines[at + 1:end]))
    return found


def markdown_files(top):
    files = [top / "README.md"] + sorted((top / "docs").glob("*.md"))
    files += sorted(p for p in top.glob("*/README.md"))
    return [f for f in files if f.is_file()]


def check_examples_and_links(top):
    faults = []
    for doc in markdown_files(top):
        text = doc.read_text()
        shown = doc.relative_to(top)
        for number, path, block in marked_blocks(text):
            source = top / path
            if block is None:
                faults.append(f"{shown}:{number}: no code block follows the marker of {path}")
            elif not source.is_file():
                faults.append(f"{shown}:{number}: {path} does not exist")
            elif source.read_text().splitlines() != block:
                faults.append(f"{shown}:{number}: the block is not {path} as it stands")
        for target in LINK.findall(text):
            if re.match(r"[a-z]+:", target):
                continue
            if not (doc.parent / target).exists():
                faults.append(f"{shown}: the link {target} names nothing")
    return faults


def scratch_tree(top, scratch):
    for entry in top.iterdir():
        if entry.name in (".git",):
            continue
        if entry.name == "examples":
            shutil.copytree(entry, scratch / entry.name, symlinks=True)
        else:
            (scratch / entry.name).symlink_to(entry)


def run_readme(top):
    faults, commands = [], []
    for start, lines in blocks((top / "README.md").read_text(), "sh"):
        for offset, line in enumerate(lines):
            command = line.strip()
            if command and not command.startswith("#") and command not in NOT_RUN:
                commands.append((start + offset, command))
    if not commands:
        return ["README.md has no ```sh block of commands"]
    with tempfile.TemporaryDirectory(prefix="readme-") as folder:
        scratch = Path(folder)
        scratch_tree(top, scratch)
        for number, command in commands:
            expected = EXPECTED_EXIT.search(command)
            expected = int(expected.group(1)) if expected else 0
            done = subprocess.run(["bash", "-c", command], cwd=scratch, capture_output=True,
                                  text=True, stdin=subprocess.DEVNULL)
            print(f"README.md:{number}: {command}: exit {done.returncode}")
            if done.returncode != expected:
                faults.append(f"README.md:{number}: {command}\n{done.stdout}{done.stderr}")
    return faults


def main():
    top = Path(sys.argv[1]).resolve()
    faults = check_examples_and_links(top) + run_readme(top)
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
