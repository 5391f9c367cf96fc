#!/usr/bin/python3
"""Reads JSON texts with Python's json module and writes them back.

For each pair of arguments IN OUT: IN must parse; map objects (a list of
objects with "id" and "shape") must hold property lists that parse too
(their "properties" member is JSON inside a string). OUT gets the same
value as Python writes it: compact, its own number forms, every non-ASCII
letter escaped. Exits 1, printing why, when a text doesn't parse or a
property list inside it doesn't.
"""
import json
import sys


def check_objects(value, faults, where):
    if not isinstance(value, list):
        return
    for i, item in enumerate(value):
        if isinstance(item, dict) and "properties" in item:
            try:
                props = json.loads(item["properties"])
            except ValueError as e:
                faults.append("%s: object %d's properties don't parse: %s" % (where, i, e))
                continue
            if not isinstance(props, list):
                faults.append("%s: object %d's properties aren't a list" % (where, i))


def main(args):
    faults = []
    for source, target in zip(args[0::2], args[1::2]):
        with open(source, "rb") as f:
            text = f.read().decode("utf-8")
        try:
            value = json.loads(text)
        except ValueError as e:
            faults.append("%s doesn't parse: %s" % (source, e))
            continue
        check_objects(value, faults, source)
        with open(target, "w", encoding="ascii") as f:
            f.write(json.dumps(value, separators=(",", ":"), ensure_ascii=True))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
