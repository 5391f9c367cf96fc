#!/usr/bin/python3
"""Judges stamps.json texts with Python's json module.

check FILE  The file must parse as JSON, be {"stamps": [...]} with every
            variation well formed (w x h cells, each -1 or [tile, flags 0..15,
            bank 0..255, attribute 0..255], holes as long as the cells, of 0
            and 1), and writing what Python read in the file's own layout must
            give the file back byte for byte. Prints a JSON verdict:
            {"ok": ..., "faults": [...], "stamps": n, "variations": n,
             "cells": n, "names": [...]}.
make FILE   Writes a stamps file of awkward names and cells, in the file's
            layout, for the program to read and write back.
"""
import json
import sys


def quote(text):
    out = ['"']
    for ch in text:
        if ch == '"':
            out.append('\\"')
        elif ch == '\\':
            out.append('\\\\')
        elif ch == '\n':
            out.append('\\n')
        elif ch == '\r':
            out.append('\\r')
        elif ch == '\t':
            out.append('\\t')
        elif ord(ch) < 0x20:
            out.append('\\u%04x' % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


def cell_text(cell):
    if cell == -1:
        return '-1'
    return '[%d, %d, %d, %d]' % tuple(cell)


def variation_text(v):
    text = '{ "w": %d, "h": %d, "parity": %d, "cells": [' % (v['w'], v['h'], v['parity'])
    text += ' ' + ', '.join(cell_text(c) for c in v['cells']) + ' ]'
    if 'holes' in v:
        text += ', "holes": [' + ' ' + ', '.join(str(h) for h in v['holes']) + ' ]'
    return text + ' }'


def file_text(stamps):
    lines = ['{ "stamps": [']
    for i, s in enumerate(stamps):
        lines.append('  { "name": %s, "variations": [' % quote(s['name']))
        variations = s['variations']
        for j, v in enumerate(variations):
            lines.append('    ' + variation_text(v) + (',' if j + 1 < len(variations) else ''))
        lines.append('  ] }' + (',' if i + 1 < len(stamps) else ''))
    lines.append('] }')
    return '\n'.join(lines) + '\n'


def check(path):
    faults = []
    with open(path, 'rb') as f:
        raw = f.read()
    try:
        data = json.loads(raw.decode('utf-8'))
    except (ValueError, UnicodeDecodeError) as e:
        print(json.dumps({'ok': False, 'faults': ['does not parse: %s' % e]}))
        return 1
    stamps = data.get('stamps') if isinstance(data, dict) else None
    if not isinstance(stamps, list):
        faults.append('no "stamps" array')
        stamps = []
    variations = cells = 0
    for s in stamps:
        if not isinstance(s.get('name'), str) or not isinstance(s.get('variations'), list):
            faults.append('stamp without a name or variations: %r' % s)
            continue
        for v in s['variations']:
            variations += 1
            w, h, cl = v.get('w'), v.get('h'), v.get('cells')
            if not (isinstance(w, int) and isinstance(h, int) and 1 <= w <= 4096 and 1 <= h <= 4096):
                faults.append('%s: bad size %r x %r' % (s['name'], w, h))
                continue
            if v.get('parity') not in (0, 1):
                faults.append('%s: bad parity %r' % (s['name'], v.get('parity')))
            if not isinstance(cl, list) or len(cl) != w * h:
                faults.append('%s: %r cells for %d x %d' % (s['name'], len(cl or []), w, h))
                continue
            cells += len(cl)
            for c in cl:
                ok = c == -1 or (isinstance(c, list) and len(c) == 4 and all(isinstance(n, int) for n in c) and
                                 c[0] >= 0 and 0 <= c[1] <= 15 and 0 <= c[2] <= 255 and 0 <= c[3] <= 255)
                if not ok:
                    faults.append('%s: bad cell %r' % (s['name'], c))
            if 'holes' in v and (len(v['holes']) != len(cl) or any(m not in (0, 1) for m in v['holes'])):
                faults.append('%s: bad holes' % s['name'])
    if not faults and file_text(stamps).encode('utf-8') != raw:
        faults.append('written again from what Python read, the text differs')
    print(json.dumps({'ok': not faults, 'faults': faults, 'stamps': len(stamps), 'variations': variations,
                      'cells': cells, 'names': [s.get('name') for s in stamps]}))
    return 0 if not faults else 1


def make(path):
    stamps = [
        {'name': 'Rock "big"\nline\\ end', 'variations': [
            {'w': 3, 'h': 2, 'parity': 1,
             'cells': [-1, [7, 9, 0, 0], [2, 6, 3, 200], [0, 0, 0, 0], -1, [2147483647, 15, 255, 255]],
             'holes': [0, 1, 0, 0, 1, 0]},
            {'w': 1, 'h': 1, 'parity': 0, 'cells': [[4, 0, 0, 0]]}]},
        {'name': 'Grüne Bäume \u2713 \u0001\t\r', 'variations': [
            {'w': 2, 'h': 1, 'parity': 0, 'cells': [[1, 1, 1, 1], [0, 8, 0, 0]]}]},
        {'name': '', 'variations': [{'w': 1, 'h': 3, 'parity': 1, 'cells': [-1, -1, [12, 2, 0, 9]]}]},
    ]
    with open(path, 'wb') as f:
        f.write(file_text(stamps).encode('utf-8'))
    return 0


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] not in ('check', 'make'):
        sys.stderr.write('usage: stamps_json_check.py check|make FILE\n')
        sys.exit(2)
    sys.exit(check(sys.argv[2]) if sys.argv[1] == 'check' else make(sys.argv[2]))
