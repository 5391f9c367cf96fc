#!/usr/bin/env python3
"""Lists the longest function bodies in the C++ sources.

Usage: scripts/longest_functions.py [-n N] [--tests] [folder ...]

A function is a brace block whose heading ends in a parameter list (and
perhaps const, noexcept, override, a trailing return type or a constructor's
initialiser list). Its length is counted in lines from the line of its opening
brace to the line of its closing one. Comments, strings and preprocessor lines
are blanked out first, so braces inside them do not count. Lambdas are counted
as part of the function that holds them. Files named *_test.cpp are left out
unless --tests is given; build folders are always left out.
"""
import argparse
import os
import re
import sys

SOURCE_ENDINGS = (".cpp", ".h", ".inc")
SKIPPED_FOLDERS = {"build", ".git", "third_party"}
CONTAINER = re.compile(r"\b(namespace|class|struct|union)\b[^()]*$|\bextern\s*$")
TEST_MACRO = re.compile(r"\b(TEST|TEST_F|TEST_P|TYPED_TEST)\s*\(\s*(\w+)\s*,\s*(\w+)\s*\)\s*$")
CONTROL = {"if", "for", "while", "switch", "catch", "return", "do", "else", "sizeof", "decltype"}


def blank_out(text):
    """The text with comments, string and character literals and preprocessor
    lines replaced by blanks (line feeds kept, so line numbers hold)."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = re.match(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(', text[i:i + 24])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            # A string or character literal (a digit separator such as 1'000
            # follows a digit and is left alone).
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
            continue
        out.append(c)
        i += 1
    return "".join(out)


def matching_brace(text, open_at):
    depth = 0
    for j in range(open_at, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(text) - 1


def last_parameter_list(heading):
    """Where the last top-level (...) group of the heading opens and closes."""
    close = heading.rfind(")")
    if close < 0:
        return None
    depth = 0
    for j in range(close, -1, -1):
        if heading[j] == ")":
            depth += 1
        elif heading[j] == "(":
            depth -= 1
            if depth == 0:
                return j, close
    return None


def function_name(heading):
    test = TEST_MACRO.search(heading)
    if test:
        return "%s(%s.%s)" % (test.group(1), test.group(2), test.group(3))
    flat = " ".join(heading.split())
    # Drop a constructor's initialiser list: ") : member(...), ...".
    m = re.search(r"((?:[\w~]+::)*(?:operator\s*(?:\(\)|\[\]|[^\s(]+)|~?\w+)(?:<[^()]*>)?)\s*\(", flat)
    return m.group(1) if m else flat[-60:]


def is_brace_initialiser(heading):
    """True when the brace belongs to a member initialised with braces in a
    constructor's list (": a_(1), b_{2} {"), not to the body."""
    params = last_parameter_list(heading)
    if params is None:
        return re.search(r"\)\s*:\s*.*\w\s*$", heading, re.S) is not None
    tail = heading[params[1] + 1:]
    return (re.search(r":", tail) is not None or re.search(r"\)\s*:", heading) is not None) and \
        re.search(r"[\w>]\s*$", tail) is not None and not re.search(
            r"^\s*(const|noexcept|override|final|mutable|&|&&|\s)*(->[^{]*)?$", tail)


def looks_like_function(heading):
    h = heading.strip()
    if not h or ")" not in h:
        return False
    params = last_parameter_list(h)
    if params is None:
        return False
    tail = h[params[1] + 1:].strip()
    before = h[:params[0]].rstrip()
    word = re.search(r"(\w+)\s*$", before)
    if word and word.group(1) in CONTROL:
        return False
    if re.search(r"=\s*$", before) or "=" in re.sub(r"(==|!=|<=|>=|operator\s*\S*=)", "", before.split("(")[0]):
        return False
    if tail == "" or re.match(r"^(const|noexcept|override|final|mutable|volatile|&|&&|\s|noexcept\s*\(.*\))*(->.*)?$", tail, re.S):
        return True
    # A constructor's initialiser list.
    return re.match(r"^\s*:", tail) is not None or re.search(r"\)\s*:", h) is not None


def functions_in(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank_out(f.read())
    found = []
    i, n = 0, len(text)
    heading_from = 0
    while i < n:
        c = text[i]
        if c in ";}":
            heading_from = i + 1
        elif c == "{":
            heading = text[heading_from:i]
            if CONTAINER.search(heading) and not looks_like_function(heading):
                heading_from = i + 1  # descend into the namespace or class
            elif looks_like_function(heading):
                if is_brace_initialiser(heading):
                    i = matching_brace(text, i) + 1
                    continue  # the heading goes on past the initialiser
                end = matching_brace(text, i)
                first = text.count("\n", 0, i) + 1
                last = text.count("\n", 0, end) + 1
                found.append((last - first + 1, function_name(heading), path, first))
                i = end + 1
                heading_from = i
                continue
            else:
                i = matching_brace(text, i) + 1
                heading_from = i
                continue
        i += 1
    return found


def source_files(roots, with_tests):
    for root in roots:
        if os.path.isfile(root):
            yield root
            continue
        for folder, subfolders, files in os.walk(root):
            subfolders[:] = sorted(d for d in subfolders
                                   if d not in SKIPPED_FOLDERS and not d.startswith("build"))
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                if not with_tests and (name.endswith("_test.cpp") or "/tests/" in folder + "/"):
                    continue
                yield os.path.join(folder, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-n", type=int, default=30, help="how many to list (default 30)")
    parser.add_argument("--tests", action="store_true", help="count test files too")
    parser.add_argument("roots", nargs="*", help="folders or files (default: the repository)")
    args = parser.parse_args()
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    roots = args.roots or [here]
    found = []
    for path in source_files(roots, args.tests):
        found.extend(functions_in(path))
    found.sort(key=lambda f: (-f[0], f[2], f[3]))
    for lines, name, path, line in found[:args.n]:
        print("%5d  %-40s %s:%d" % (lines, name, os.path.relpath(path, here), line))
    return 0


if __name__ == "__main__":
    sys.exit(main())
