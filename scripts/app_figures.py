#!/usr/bin/env python3
"""Counts what the App shows to the rest of the program (app/app.h).

Prints the number of public methods, the public data members split into
subsystem members (a struct of the program's own window-side folders, or the
settings and the command registry), hooks (std::function members the window
side sets) and loose fields (everything else: numbers, flags, pointers, texts,
containers and core values held directly), then lists the loose fields.

With --budget it is also the check that keeps the App from growing (a CTest
test, structure.app_figures): it fails when the public methods or the public
data members are more than BUDGET below. Lower the figures there whenever the
App sheds some, so that they can only go down.

    python3 scripts/app_figures.py [path/to/app.h] [--list] [--budget]
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OWN_FOLDERS = ("app", "panels", "render")
ALSO_MEMBERS = {"Settings", "cmd::Registry"}
# The most the App may show; a change that adds to it moves the state or the
# code into a module of its own instead.
BUDGET = {"public methods": 25, "public methods over three lines": 1, "public data members": 24}
# Where the App's method bodies are looked for.
SOURCE_FOLDERS = ("app", "panels", os.path.join("commands", "app"))


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def class_body(text, name):
    m = re.search(r"\bclass\s+" + name + r"\s*\{", text)
    if not m:
        raise SystemExit(f"app_figures: no class {name}")
    depth, i = 1, m.end()
    start = i
    while depth:
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
        i += 1
    return text[start:i - 1]


def drop_angles(s):
    """The declaration with template arguments removed (they may hold parentheses)."""
    out, depth = [], 0
    for ch in s:
        if ch == "<":
            depth += 1
        elif ch == ">" and depth:
            depth -= 1
        elif not depth:
            out.append(ch)
    return "".join(out)


def declarations(body):
    """(access, text) for each declaration at the class's own level; bodies of
    inline functions and nested types are skipped."""
    access = "private"
    decls = []
    cur = ""
    i = 0
    while i < len(body):
        ch = body[i]
        if ch == "{":
            head = cur.strip()
            # Skip the braces' contents: a function body, a nested type or a
            # brace initialiser.
            depth, j = 1, i + 1
            while depth:
                depth += {"{": 1, "}": -1}.get(body[j], 0)
                j += 1
            if re.match(r"(struct|class|enum|union)\b", head):
                j = body.index(";", j) + 1
                decls.append((access, "type " + head))
                cur = ""
            elif "(" in drop_angles(head) and not re.search(r"=\s*$", head):
                decls.append((access, head))
                cur = ""
                if j < len(body) and body[j:].lstrip().startswith(";"):
                    j = body.index(";", j) + 1
            else:
                cur += body[i:j]
            i = j
            continue
        if ch == ";":
            decls.append((access, cur.strip()))
            cur = ""
        elif ch == ":" and re.fullmatch(r"\s*(public|private|protected)\s*", cur):
            access = cur.strip()
            cur = ""
        else:
            cur += ch
        i += 1
    return [(a, d) for a, d in decls if d]


def own_types():
    types = set()
    for folder in OWN_FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in files:
                if name.endswith(".h"):
                    with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                        types |= set(re.findall(r"^\s*(?:struct|class)\s+([A-Za-z_]\w*)\s*(?:final\s*)?[:{]",
                                                f.read(), flags=re.M))
    return types


def classify(decl, types):
    """'method', 'special', 'type', 'using', or ('field', kind, type, names)."""
    if decl.startswith("type "):
        return "type"
    if decl.startswith(("using ", "typedef ", "friend ", "static_assert")):
        return "using"
    if re.search(r"\boperator\b|^~?App\s*\(", decl):
        return "special"  # construction, destruction and copying
    plain = drop_angles(decl.split("=")[0])
    if "(" in plain:
        return "method"
    m = re.match(r"\s*(?:static\s+|mutable\s+|inline\s+|const\s+)*(.+?)\s*([A-Za-z_]\w*(?:\s*,\s*[A-Za-z_]\w*)*)\s*$",
                 re.sub(r"\{.*\}", "", decl.split("=")[0]), flags=re.S)
    typ, names = m.group(1).strip(), [n.strip() for n in m.group(2).split(",")]
    if "," in decl.split("=")[0] and "<" not in decl:
        parts = decl.split("=")[0].split(",")
        first = parts[0].split()
        typ, names = " ".join(first[:-1]), [first[-1]] + [p.strip() for p in parts[1:]]
    # A subsystem held elsewhere and reached through a reference counts as
    # the member it stands for.
    held = typ[:-1].strip() if typ.endswith("&") else typ
    owned = re.fullmatch(r"std::unique_ptr<\s*([A-Za-z_][\w:]*)\s*>", held)
    if owned:
        held = owned.group(1)
    if typ.startswith("std::function"):
        kind = "hook"
    elif held in ALSO_MEMBERS or (held in types and "*" not in held):
        kind = "member"
    else:
        kind = "loose"
    return ("field", kind, typ, names)


def method_name(decl):
    m = re.search(r"([A-Za-z_]\w*)\s*\(", drop_angles(decl.split("=")[0]))
    return m.group(1) if m else ""


def body_lines(text, open_brace):
    """The lines between a body's braces (0 for a body on one line)."""
    depth, i = 1, open_brace + 1
    while depth and i < len(text):
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        i += 1
    return max(0, text.count("\n", open_brace, i) - 1)


def long_bodies(header_text, roots):
    """How many bodies of each App method run over three lines: the
    definitions App::Name(...) { ... } in the sources under `roots`, and the
    bodies written in the class itself."""
    found = {}
    texts = []
    for root in roots:
        for dirpath, _, files in os.walk(root):
            for name in files:
                if name.endswith(".cpp") and not name.endswith("_test.cpp"):
                    with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                        texts.append(strip_comments(f.read()))
    for text in texts:
        for m in re.finditer(r"\bApp::([A-Za-z_]\w*)\s*\(", text):
            # The body starts at the first brace after the closing parenthesis
            # of the parameters, unless a semicolon comes first (a call).
            depth, i = 1, m.end()
            while depth and i < len(text):
                depth += {"(": 1, ")": -1}.get(text[i], 0)
                i += 1
            rest = re.match(r"[^;{}]*\{", text[i:])
            if not rest or "=" in rest.group(0):
                continue
            if body_lines(text, i + rest.end() - 1) > 3:
                found[m.group(1)] = found.get(m.group(1), 0) + 1
    return found


def main(argv):
    path = os.path.join(ROOT, "app", "app.h")
    args = [a for a in argv[1:] if not a.startswith("--")]
    if args:
        path = args[0]
    with open(path, encoding="utf-8") as f:
        body = class_body(strip_comments(f.read()), "App")
    types = own_types()
    roots = [os.path.join(ROOT, f) for f in SOURCE_FOLDERS] if os.path.samefile(
        os.path.dirname(os.path.abspath(path)), os.path.join(ROOT, "app")) else []
    long_by_name = long_bodies(body, roots)
    methods, fields = [], []
    for access, decl in declarations(body):
        if access != "public":
            continue
        c = classify(decl, types)
        if c == "method":
            methods.append(decl)
        elif isinstance(c, tuple):
            fields.append(c)
    count = {k: sum(len(f[3]) for f in fields if f[1] == k) for k in ("member", "hook", "loose")}
    names = [method_name(d) for d in methods]
    inline_long = sum(1 for d in methods if "{" in d and body_lines(d, d.index("{")) > 3)
    long_count = inline_long + sum(min(names.count(n), k) for n, k in long_by_name.items() if n in names)
    print(f"App public methods:        {len(methods)}")
    print(f"  with bodies over 3 lines: {long_count}")
    print(f"App public data members:   {sum(count.values())}")
    print(f"  subsystem members:       {count['member']}")
    print(f"  hooks (std::function):   {count['hook']}")
    print(f"  loose fields:            {count['loose']}")
    if "--list" in argv:
        for _, kind, typ, names in fields:
            if kind == "loose":
                print(f"    {typ} {', '.join(names)}")
    if "--budget" in argv:
        figures = {"public methods": len(methods), "public methods over three lines": long_count,
                   "public data members": sum(count.values())}
        over = [f"{name}: {figures[name]}, the budget is {most}" for name, most in BUDGET.items()
                if figures[name] > most]
        for line in over:
            print(f"app_figures: the App has grown past its budget, {line} (scripts/app_figures.py);"
                  " put the new state and code in a module of their own", file=sys.stderr)
        if over:
            return 1
        print("Within the budget of " + ", ".join(f"{most} {name}" for name, most in BUDGET.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
