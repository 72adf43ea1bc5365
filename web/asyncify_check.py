#!/usr/bin/env python3
"""The functions that can be on the stack when the program sleeps (page_yield), from
the module's call graph, against the list that the web build instruments
(web/asyncify-only.txt, given to Asyncify as ASYNCIFY_ONLY).

    asyncify_check.py MODULE.wasm LIST           check: status 1 and the names
                                                 missing, where the list lacks any
    asyncify_check.py MODULE.wasm LIST --write   write the list anew

MODULE is a build of the module with its function names (--profiling-funcs). A call
through the table (call_indirect, and the invoke_* imports that exceptions call
through) in the program's own code is taken to reach every function in the table of
its type: more than the program can do, never less.
"""
import re
import subprocess
import sys

SLEEP = "page_yield"


def unescape(name):
    return re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)


def signature(text):
    params = re.findall(r"\(param (?:\$\S+ )?((?:[if](?:32|64) ?)+)\)", text)
    results = re.findall(r"\(result ((?:[if](?:32|64) ?)+)\)", text)
    return (tuple(" ".join(params).split()), tuple(" ".join(results).split()))


def graph(wat):
    types = {}  # type name -> signature
    functions = {}  # name -> signature
    calls = {}  # name -> set of names called directly
    indirect = {}  # name -> set of signatures called through the table
    table = set()
    current = None
    for line in wat.splitlines():
        m = re.match(r" \(type \$(\S+) \(func(.*)\)\)$", line)
        if m:
            types[m.group(1)] = signature(m.group(2))
            continue
        m = re.match(r' \(import "[^"]*" "[^"]*" \(func \$(\S+)(.*)\)\)$', line)
        if m:
            functions[m.group(1)] = signature(m.group(2))
            continue
        m = re.match(r" \(func \$(\S+)(.*)$", line)
        if m:
            current = m.group(1)
            functions[current] = signature(m.group(2))
            calls[current] = set()
            indirect[current] = set()
            continue
        if line.startswith(" (elem "):
            table.update(re.findall(r"\$(\S+)", line.split(")", 1)[1]))
            continue
        if current is None:
            continue
        for callee in re.findall(r"\(call \$(\S+)", line):
            calls[current].add(callee)
        for t in re.findall(r"\(call_indirect (?:\$\S+ )?\(type \$(\S+)\)", line):
            indirect[current].add(types[t])
    # invoke_X(index, arguments...) calls the table's function at index.
    for f in calls:
        for callee in list(calls[f]):
            if callee.startswith("invoke_"):
                params, results = functions[callee]
                indirect[f].add((params[1:], results))
    return functions, calls, indirect, table


# The program's own functions. The standard and C libraries are handed none of them
# (no callbacks, streams or function objects of the program's), so a call through the
# table inside them cannot reach the sleep; their direct calls are followed all the same.
OWN = re.compile(
    r"^(?:[\w:<>*&, ]+ )?(?:\(anonymous namespace\)|pc|host|presentation|engine|display)::|^main$"
)


def on_the_stack(functions, calls, indirect, table):
    """The functions from which a call can reach the sleep."""
    reach = {SLEEP}
    changed = True
    while changed:
        changed = False
        through_table = {functions[f] for f in reach if f in table}
        for f in calls:
            if f in reach:
                continue
            own = OWN.match(unescape(f)) is not None
            if calls[f] & reach or (own and indirect[f] & through_table):
                reach.add(f)
                changed = True
    reach.discard(SLEEP)
    return {unescape(f) for f in reach if f in calls}


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--write"):
        sys.stderr.write(__doc__)
        return 2
    wat = subprocess.run(["wasm-dis", argv[1]], check=True, capture_output=True, text=True).stdout
    needed = on_the_stack(*graph(wat))
    if len(argv) == 4:
        with open(argv[2], "w") as f:
            f.write("".join(name + "\n" for name in sorted(needed)))
        print(f"{argv[2]}: {len(needed)} functions")
        return 0
    with open(argv[2]) as f:
        listed = {line.rstrip("\n") for line in f if line.strip()}
    missing = sorted(needed - listed)
    if missing:
        print(f"{argv[2]} lacks functions that can be on the stack when the program sleeps;")
        print("add them (or write the list anew: web/asyncify_check.py MODULE LIST --write):")
        for name in missing:
            print("  " + name)
        return 1
    print(f"{argv[2]}: the {len(needed)} functions that can reach the sleep are listed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
