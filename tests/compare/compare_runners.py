#!/usr/bin/env python3
"""Runs two builds of velmoor-tally on the same files and requires the same
bytes on standard output and standard error and the same exit status, with
and without --json: the Linux runner against the Windows one under Wine.

usage: compare_runners.py REFERENCE_RUNNER OTHER_RUNNER [--emulator CMD]
                          [--random N] [--seed S] [FILE_OR_FOLDER...]

Each file given (folders: every file in them) is run as StatesWithArea.txt in
a scratch folder, followed by N generated files: record lines in every number
form, comments, blanks, mixed line breaks, bytes that are not UTF-8, zero
bytes, byte-order marks and long lines. A missing source and a folder of the
source's name are run as well.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

SOURCE = "StatesWithArea.txt"


def numbers(rng):
    forms = [
        lambda: str(rng.randint(-2**31, 2**31 - 1)),
        lambda: str(rng.randint(0, 99)),
        lambda: "{:,}".format(rng.randint(0, 10**9)),
        lambda: "$%X" % rng.randint(0, 2**32 - 1),
        lambda: "0x%x" % rng.randint(0, 2**32),
        lambda: "-x%X" % rng.randint(0, 2**32 - 1),
        lambda: "%" + bin(rng.randint(0, 2**32 - 1))[2:],
        lambda: "&" + oct(rng.randint(0, 2**33))[2:],
        lambda: str(rng.choice([2**31, -2**31, -2**31 - 1, -999, 0, 5, 7])),
        lambda: " " * rng.randint(0, 3) + str(rng.randint(-500, 500)) + "\t" * rng.randint(0, 2),
        lambda: "0" * rng.randint(250, 260) + "7",
        lambda: rng.choice(["1.5", "1e3", "12a", "--5", "+-5", "1 23", "", ",", "12 ,", ",,12"]),
    ]
    return rng.choice(forms)()


def names(rng):
    return rng.choice(["Alabama", "Zo\u00eb", "Gen\u00e8ve", "\u6771\u4eac", "\U0001F600 x", "", "Jr., Sr.",
                       "a\x1b[31mred", "tab\there"])


def line(rng):
    kind = rng.random()
    if kind < 0.55:
        return (names(rng) + "," + numbers(rng)).encode("utf-8")
    if kind < 0.65:
        return ("*" + names(rng) + ",12").encode("utf-8")
    if kind < 0.72:
        return b""
    if kind < 0.85:
        return bytes(rng.randrange(1, 256) for _ in range(rng.randint(1, 40)))
    if kind < 0.88:
        return ("n," + numbers(rng)).encode("utf-8") + b"\0" + b"after the zero"
    if kind < 0.90:
        return ("L" * rng.randint(60000, 70000) + ",12").encode("utf-8")
    return rng.choice([b"\xef\xbb\xbf*bom", b"\xc3", b"\xe9t\xe9,12", b"\xed\xa0\x80,1", b"\xf4\x90\x80\x80,2",
                       b"\xc1\x81,33", b"\xf0\x9f\x98\x80,44"])


def random_file(rng):
    breaks = [b"\r\n", b"\n", b"\r", b"\n\r"]
    out = bytearray()
    if rng.random() < 0.1:
        out += b"\xef\xbb\xbf"
    for _ in range(rng.randint(0, 60)):
        out += line(rng) + rng.choice(breaks)
    if rng.random() < 0.5 and out:
        del out[-rng.randint(1, min(3, len(out))):]
    return bytes(out)


def run(runner, emulator, cwd, args):
    command = (emulator + [runner] if emulator else [runner]) + args
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    return done.returncode, done.stdout, done.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("reference")
    parser.add_argument("other")
    parser.add_argument("--emulator", default="", help="command that runs OTHER (e.g. a Wine wrapper)")
    parser.add_argument("--random", type=int, default=100)
    parser.add_argument("--seed", type=int, default=8)
    parser.add_argument("inputs", nargs="*")
    options = parser.parse_intermixed_args()
    emulator = options.emulator.split() if options.emulator else []
    # The runners run in scratch folders: name them absolutely.
    options.reference = os.path.abspath(options.reference)
    options.other = os.path.abspath(options.other)
    emulator = [os.path.abspath(e) if os.path.exists(e) else e for e in emulator]

    cases = []
    for path in options.inputs:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                full = os.path.join(path, name)
                if os.path.isfile(full) and not name.endswith((".out", ".json", ".actual")):
                    with open(full, "rb") as f:
                        cases.append((full, f.read()))
        else:
            with open(path, "rb") as f:
                cases.append((path, f.read()))
    rng = random.Random(options.seed)
    for i in range(options.random):
        cases.append(("random file %d (seed %d)" % (i, options.seed), random_file(rng)))
    cases.append(("missing source", None))
    cases.append(("folder of the source's name", "folder"))

    failures = 0
    runs = 0
    for label, content in cases:
        scratch = tempfile.mkdtemp(prefix="velmoor-compare-")
        try:
            if content == "folder":
                os.mkdir(os.path.join(scratch, SOURCE))
            elif content is not None:
                with open(os.path.join(scratch, SOURCE), "wb") as f:
                    f.write(content)
            for args in ([], ["--json"], [SOURCE], ["--json", SOURCE]):
                runs += 1
                a = run(options.reference, [], scratch, args)
                b = run(options.other, emulator, scratch, args)
                # On a busy machine Wine now and then ends a program before it
                # has run, with no output at all; the runner itself always
                # writes something. Such a start is made again, twice at most,
                # so a program that really ends so still fails.
                for _ in range(2):
                    if not emulator or b[1] or b[2] or b[0] == a[0]:
                        break
                    print("note: %s, args %s: no output and exit status %d, started again" % (label, args, b[0]))
                    b = run(options.other, emulator, scratch, args)
                for what, x, y in (("exit status", a[0], b[0]), ("stdout", a[1], b[1]), ("stderr", a[2], b[2])):
                    if x != y:
                        failures += 1
                        detail = ""
                        if isinstance(x, bytes):
                            at = next((k for k in range(min(len(x), len(y))) if x[k] != y[k]), min(len(x), len(y)))
                            detail = " (first difference at byte %d of %d / %d: %r / %r)" % (
                                at, len(x), len(y), x[at:at + 20], y[at:at + 20])
                        print("DIFFERS: %s, args %s: %s%s" % (label, args, what, detail))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    print("%d files, %d runs of each runner, %d differences" % (len(cases), runs, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
