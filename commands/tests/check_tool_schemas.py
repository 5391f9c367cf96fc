"""Checks a tool list written by Registry::ToolsJson with python3-jsonschema.

Usage: check_tool_schemas.py TOOLS.json CASES.json
Every tool's inputSchema must be a valid Draft 7 and Draft 2020-12 schema.
CASES.json is a list of [tool name, arguments, should be valid]; each case is
validated against that tool's schema. Prints one line per problem and exits 1
when there was any.
"""
import json
import sys

from jsonschema import Draft7Validator, Draft202012Validator

with open(sys.argv[1], "rb") as f:
    raw = f.read()
tools = json.loads(raw.decode("utf-8"))
with open(sys.argv[2], "rb") as f:
    cases = json.loads(f.read().decode("utf-8"))

problems = []
by_name = {}
broken = set()
for tool in tools:
    if set(tool) != {"name", "description", "inputSchema"}:
        problems.append("%s: members %s" % (tool.get("name"), sorted(tool)))
    by_name[tool["name"]] = tool
    for validator in (Draft7Validator, Draft202012Validator):
        try:
            validator.check_schema(tool["inputSchema"])
        except Exception as e:  # SchemaError, with the reason in its text
            problems.append("%s (%s): %s" % (tool["name"], validator.__name__, e))
            broken.add(tool["name"])

for name, instance, valid in cases:
    if name in broken:
        continue
    schema = by_name[name]["inputSchema"]
    errors = list(Draft7Validator(schema).iter_errors(instance))
    if bool(errors) == valid:
        problems.append("%s %s: expected %s, got %s" % (
            name, json.dumps(instance), "valid" if valid else "invalid",
            [e.message for e in errors] or "valid"))

for p in problems:
    print(p)
print("%d tools, %d cases, %d problems" % (len(tools), len(cases), len(problems)))
sys.exit(1 if problems else 0)
