#!/usr/bin/python3
"""Runs lintian once on the package in DEB_DIR and fails on any error (E:) it
reports; every tag it finds is printed, warnings and notes included.

Run: /usr/bin/python3 tests/install/lintian_check.py build/tests/install/deb
"""

import glob
import os
import subprocess
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    packages = glob.glob(os.path.join(sys.argv[1], "tapbell_*.deb"))
    if len(packages) != 1:
        sys.exit(f"expected one tapbell package in {sys.argv[1]}, found {packages}")
    done = subprocess.run(["lintian", "--info", "--pedantic", "--show-overrides", packages[0]],
                          capture_output=True, text=True, timeout=280)
    print(done.stdout + done.stderr)
    tags = [line for line in done.stdout.splitlines() if line[:2] in ("E:", "W:", "I:", "P:", "X:", "O:")]
    errors = [line for line in tags if line.startswith("E:")]
    counts = {kind: sum(t.startswith(kind) for t in tags) for kind in ("E:", "W:", "I:", "P:", "O:")}
    print("lintian " + ", ".join(f"{kind} {n}" for kind, n in counts.items()))
    # Lintian exits 1 when it could not check the package at all.
    if done.returncode not in (0, 2) or errors:
        sys.exit(f"lintian: exit status {done.returncode}, {len(errors)} error(s)")


if __name__ == "__main__":
    main()
