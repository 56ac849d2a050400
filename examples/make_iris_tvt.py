#!/usr/bin/env python3
"""Writes examples/iris.tvt from the copy of Fisher's iris measurements that
Debian's python3-sklearn package ships (sklearn/datasets/data/iris.csv).

The table has the four measurements in centimetres as FLOAT fields and the
species as a STRING field, in the layout Tessavo writes its table files
(CR LF line ends, numbers right-aligned in 15 characters). The species
texts are written without padding so they read back as plain words.
"""
import csv
import os
import sys

SOURCE = "/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv"
FIELDS = ["SepalLength", "SepalWidth", "PetalLength", "PetalWidth"]


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    with open(source, newline="") as f:
        rows = list(csv.reader(f))
    count, fields, *species = rows[0]
    records = rows[1:]
    assert int(count) == len(records) == 150 and int(fields) == len(FIELDS)
    lines = ["# TABLENAME", "iris.tvt", "",
             "# FIELDCOUNT", str(len(FIELDS) + 1), "",
             "# TABLECOUNT", str(len(records)), "", "",
             "# TABLEFIELDS"]
    lines += [name + " FLOAT TRUE" for name in FIELDS]
    lines += ["Species STRING TRUE", "", "# STRINGTABLE"]
    for r in records:
        values = [v.rjust(15) for v in r[:4]]
        lines.append(" ".join(values) + ' "' + species[int(r[4])] + '" ')
    lines.append("")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "iris.tvt")
    with open(out, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))


if __name__ == "__main__":
    main()
