#!/usr/bin/env python3
"""Writes kbd's own names for characters to kbdnames.inc, as kbd reads them.

The names: every symbol that the installed console keymap tree's maps and
include files use (key definitions and compose lines), every X11 keysym name
of x11names.inc, and the alternative names that `dumpkeys --long-info` lists.
Each is put on a key of a probe keymap and loaded with `loadkeys -m -u`
(Unicode mode, writing the table as C source instead of loading it): once
without a charset line, to learn which names kbd knows, and then once under
each character set that `dumpkeys --help` lists. A name that loads as the same
character under every character set is a character row; one that loads as a
byte of the character set in force (a Latin-1 or letter action code) is a byte
row, whose character the reader takes from the keymap's own character set.
Names that load as anything else (function keys, modifiers, ...) are left out.

Usage: kbdnames.py [keymap tree] > zefconv/kbdnames.inc
"""
import concurrent.futures
import gzip
import os
import re
import subprocess
import sys
import tempfile

tree = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/keymaps"
here = os.path.dirname(os.path.abspath(__file__))


def tree_names():
    names = set()
    word = re.compile(r"^[A-Za-z_][A-Za-z0-9_\-]*$")
    for root, _, files in os.walk(tree):
        for f in files:
            path = os.path.join(root, f)
            opener = gzip.open if f.endswith(".gz") else open
            try:
                with opener(path, "rb") as fh:
                    text = fh.read().decode("latin-1")
            except OSError:
                continue
            for line in text.splitlines():
                line = line.split("#")[0].split("!")[0]
                tokens = line.split()
                if "keycode" in tokens and "=" in tokens:
                    symbols = tokens[tokens.index("=") + 1:]
                elif tokens[:1] == ["compose"]:
                    symbols = tokens[1:]
                else:
                    continue
                for s in symbols:
                    s = s.lstrip("+")
                    if word.match(s):
                        names.add(s)
    return names


def x11_names():
    names = set()
    with open(os.path.join(here, "..", "x11names.inc")) as inc:
        for line in inc:
            m = re.match(r'\{"([^"]+)"', line)
            if m:
                names.add(m.group(1))
    return names


def synonym_names():
    out = subprocess.run(["dumpkeys", "--long-info"], capture_output=True, text=True).stdout
    return {m.group(1) for m in re.finditer(r"^(\S+)\s+for\s+\S+$", out, re.M)}


def charsets():
    out = subprocess.run(["dumpkeys", "--help"], capture_output=True, text=True)
    text = out.stdout + out.stderr
    listed = re.search(r"Available charsets:\s*(\S+)", text).group(1)
    sets = []
    for item in listed.split(","):
        m = re.match(r"(.*)\{(.*)", item)
        if m:
            prefix = m.group(1)
            sets.append(prefix + m.group(2))
            continue
        if item.endswith("}"):
            sets.append(prefix + item[:-1])
        elif re.match(r"^\d+$", item):
            sets.append(prefix + item)
        else:
            sets.append(item)
            prefix = None
    return sets


def load(charset, names):
    """What loadkeys -m -u stores for each name, on keys 1 to len(names); None on failure."""
    with tempfile.NamedTemporaryFile("w", suffix=".kmap", delete=False) as probe:
        if charset:
            probe.write(f'charset "{charset}"\n')
        for i, name in enumerate(names):
            probe.write(f"keycode {i + 1} = {name}\n")
        path = probe.name
    try:
        out = subprocess.run(["loadkeys", "-m", "-u", path], capture_output=True, text=True)
    finally:
        os.unlink(path)
    if out.returncode != 0:
        return None
    m = re.search(r"plain_map\[NR_KEYS\] = \{(.*?)\};", out.stdout, re.S)
    values = [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", m.group(1))]
    return values[1:len(names) + 1]


def character(value):
    """('char', code) or ('byte', byte, letter) or None."""
    if value < 0xF000:
        return ("char", value) if value >= 0x20 else None
    kind, byte = value >> 8, value & 0xFF
    if kind in (0xF0, 0xFB) and byte >= 0x20 and byte != 0x7F:
        return ("byte", byte, kind == 0xFB)
    return None


candidates = sorted(tree_names() | x11_names() | synonym_names())
with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
    alone = dict(zip(candidates, pool.map(lambda n: load(None, [n]), candidates)))
known = [n for n in candidates if alone[n] is not None]
sets = charsets()
batches = [known[i:i + 200] for i in range(0, len(known), 200)]
by_set = {}
with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
    for charset in sets:
        values = []
        for result in pool.map(lambda b: load(charset, b), batches):
            if result is None:
                sys.exit(f"loadkeys refused a probe under {charset}")
            values += result
        by_set[charset] = dict(zip(known, values))

rows = []
for name in known:
    seen = {character(alone[name][0])} | {character(by_set[c][name]) for c in sets}
    if None in seen or len(seen) != 1:
        if None not in seen:
            print(f"left out, not one character: {name} {sorted(seen)}", file=sys.stderr)
        continue
    row = seen.pop()
    if row[0] == "char":
        rows.append(f'{{"{name}", 0x{row[1]:04X}, CharNameUnicode}},')
    else:
        kind = "CharNameLetterByte" if row[2] else "CharNameByte"
        rows.append(f'{{"{name}", 0x{row[1]:02X}, {kind}}},')

print("// Library part: the vocabulary.")
print("// Generated by zefconv/generate/kbdnames.py from kbd's loadkeys. Do not edit.")
print(f"// Character sets probed: {', '.join(sets)}.")
for row in rows:
    print(row)
