#!/usr/bin/env python3
"""Reference figures of pandas for bench/io/table_memory_bench.cpp.

Not part of the program: run by hand where Debian's python3-pandas is
installed. Writes the benchmark's plain data file (10^6 records x 20 fields,
the same generator) and reads it with pandas.read_csv in a fresh process:
time of the read, peak resident size of that process, and the resident size
after importing pandas (the part of the peak that is not the table).
"""
import os
import subprocess
import sys
import tempfile
import time

ROWS, FIELDS = 1000000, 20


def write_data_file(path):
    state = 12345
    with open(path, "w", newline="") as f:
        f.write(f"{FIELDS} {ROWS}\r\n")
        for k in range(FIELDS):
            kind = "STRING" if k % 5 == 3 else "INTEGER" if k % 5 == 4 else "FLOAT"
            f.write(f"f{k} {kind}\r\n")
        lines = []
        for _ in range(ROWS):
            cells = []
            for k in range(FIELDS):
                state = (state * 1103515245 + 12345) & 0xFFFFFFFF
                v = (state >> 8) % 100000
                if k % 5 == 3:
                    cells.append(f'"name {v % 977}"')
                elif k % 5 == 4:
                    cells.append(str(v))
                elif v % 50 == 0:
                    cells.append("@")
                else:
                    cells.append(f"{v // 1000}.{v % 1000}")
            lines.append(" ".join(cells) + " \r\n")
        f.write("".join(lines))


CHILD = r"""
import resource, sys, time
import pandas as pd
def rss():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
base = rss()
t0 = time.perf_counter()
df = pd.read_csv(sys.argv[1], sep=" ", skiprows=21, header=None, quotechar='"', na_values=["@"],
                 usecols=range(20), engine="c")
t = time.perf_counter() - t0
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(f"pandas.read_csv {t:.3f} s, peak {peak:.1f} MiB, after import {base:.1f} MiB, "
      f"held {rss():.1f} MiB, frame {df.memory_usage(deep=True).sum() / 2**20:.1f} MiB, shape {df.shape}")
"""

with tempfile.TemporaryDirectory() as d:
    path = os.path.join(d, "t1000000.dat")
    write_data_file(path)
    print(f"file {os.path.getsize(path) / 2**20:.1f} MiB")
    for _ in range(3):
        subprocess.run([sys.executable, "-c", CHILD, path], check=True)
