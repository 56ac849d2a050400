#!/usr/bin/env python3
"""Peer figures for the VRML export bench (bench/export/vrml_bench): the same
scene text (10^6 record spheres, a net of 10^4 nodes) made by Python's
string formatting in one thread, and compressed by Python's gzip module
(zlib, level 6, one thread), against our text on all cores and our block
gzip. Run by hand:

  bench/peers/vrml_peers.py [build-dir]   (default build/release)
"""
import gzip
import math
import random
import subprocess
import sys
import time

RECORDS, SIDE = 1_000_000, 100


def c(x):
    return "%2.2f" % min(max(x, 0.0), 1.0)


def p(x):
    return "%3.3f" % x


def scene_text():
    rng = random.Random(3)
    out = ["#VRML V2.0 utf8 \r\n", "Viewpoint {position 0 0 6}\r\n",
           "Background {skyColor 0.00 0.00 0.00}\r\n", "Viewpoint {position 0 6 0}\r\n"]
    s = c(2.4 / 100)
    fill = " ".join(c(v) for v in (0.2, 0.4, 0.6))
    for _ in range(RECORDS):
        x, y, z = rng.gauss(0, 0.7), rng.gauss(0, 0.7), rng.gauss(0, 0.7)
        out.append("Transform {scale %s %s %s translation %s %s %s  children [Shape{appearance "
                   "Appearance{material Material{diffuseColor %s }}geometry Sphere {}}]}\r\n"
                   % (s, s, s, p(x), p(y), p(z), fill))
    verts = []
    for i in range(SIDE):
        for j in range(SIDE):
            verts.append("%s %s %s" % (p(i * 0.02 - 1), p(j * 0.02 - 1), p(0.1 * math.sin(i * 0.1))))
    out.append("DEF PTS1 Coordinate {point [ " + ", ".join(verts) + "]}\r\n")
    return "".join(out).encode()


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    t = time.perf_counter()
    text = scene_text()
    t_text = time.perf_counter() - t
    t = time.perf_counter()
    packed = gzip.compress(text, compresslevel=6)
    t_gzip = time.perf_counter() - t
    print("peer text   %.0f ms (%.1f MB)" % (t_text * 1000, len(text) / 1e6))
    print("peer gzip   %.0f ms (%.1f MB)" % (t_gzip * 1000, len(packed) / 1e6))
    try:
        print(subprocess.run([build + "/bench/vrml_bench"], capture_output=True, text=True).stdout)
    except OSError as e:
        print("ours: not run (%s)" % e)


if __name__ == "__main__":
    main()
