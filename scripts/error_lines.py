#!/usr/bin/env python3
"""Counts the C++ lines whose only job is to carry a failure.

A code line is one that is not blank, not only a comment, not a preprocessor
line and not only punctuation ("{", "});", "[&]" and the like). A code line
is error-only when, with comments and string literals taken out, it
  1. tests a Result: .failed() or .wasOk();
  2. reports that nothing failed: return Result::ok ();
  3. forwards a Result already made: "return NAME;" or "check (NAME);", NAME
     being tested, read (.getErrorMessage()) or declared as a Result in the
     file;
  4. uses or defines a helper that only carries failures from one place to
     another: check (...) (but not check (failure (...)), which makes one),
     attempt, combine, valueOr, within; or throw, try, catch.
A line that makes a failure with its own message (fail ("..."),
failSystem (...), return failure (...)) carries meaning and is not counted.

Usage: scripts/error_lines.py [-v] FILE...   (REV:PATH is read with git show;
-v lists the lines counted)
"""
import re
import subprocess
import sys

HELPER = re.compile(r"\b(check\s*\((?!\s*(fs::)?failure\s*\()|(attempt|combine|valueOr|within)\s*\()"
                    r"|\bthrow\b|^\s*try\b|\bcatch\s*\(")
TEST = re.compile(r"\.(failed|wasOk)\s*\(\s*\)")
OK = re.compile(r"\breturn\s+(juce::)?Result::ok\s*\(\s*\)")
PUNCTUATION = re.compile(r"^[\s{}()\[\];,&]*$")


def read(arg):
    if ":" in arg and not arg.startswith("/"):
        return subprocess.run(["git", "show", arg], check=True, capture_output=True, text=True).stdout
    with open(arg) as f:
        return f.read()


def code_of(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group().count("\n"), text, flags=re.S)
    lines = []
    for line in text.split("\n"):
        line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
        line = re.sub(r"'(\\.|[^'\\])*'", "''", line)
        lines.append(re.sub(r"//.*", "", line))
    return lines


def count(text):
    lines = code_of(text)
    joined = "\n".join(lines)
    names = set(re.findall(r"\b(\w+)\s*\.\s*(?:failed|wasOk|getErrorMessage)\s*\(", joined))
    names |= set(re.findall(r"\bResult\s+(\w+)\s*[=({;]", joined))
    forward = re.compile(r"^\s*(return|check\s*\()\s*(%s)\s*\)?\s*;" % "|".join(map(re.escape, names or {"$^"})))
    code, hits = 0, []
    for n, line in enumerate(lines, 1):
        if PUNCTUATION.match(line) or line.lstrip().startswith("#"):
            continue
        code += 1
        if HELPER.search(line) or TEST.search(line) or OK.search(line) or forward.match(line):
            hits.append((n, line.strip()))
    return code, hits


def main(args):
    verbose = "-v" in args
    total_code = total_errors = 0
    for arg in [a for a in args if a != "-v"]:
        code, hits = count(read(arg))
        total_code += code
        total_errors += len(hits)
        print(f"{len(hits):5d} error-only of {code:5d} code lines  {arg}")
        for n, line in hits if verbose else []:
            print(f"      {n:5d}: {line}")
    print(f"{total_errors:5d} error-only of {total_code:5d} code lines  total")


if __name__ == "__main__":
    main(sys.argv[1:])
