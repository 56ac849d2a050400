#!/usr/bin/python3
"""The object analysis window's clusterings against scipy and scikit-learn.

Usage: bench/peers/objectanalysis_peers.py [build-dir] [rounds]
  build-dir  a Release build holding bench/objectanalysis_bench (default build/release)
  rounds     rounds of each side; each figure is the best (default 3)

Writes 10^6 records of 8 fields around eight centres and k-means starting
centres; times our hierarchical clustering by threshold 0.05 of the first 10^4
records against scipy's single linkage (squared Euclidean) cut by fcluster at
the same distance, and our k-means from the given centres to convergence
against scikit-learn's Lloyd k-means from the same centres for the same
number of passes. Run by hand with Debian's python3 (numpy, scipy, sklearn).
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import best_of  # noqa: E402

RECORDS, FIELDS, HIER, K = 1_000_000, 8, 10_000, 8


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    rng = np.random.default_rng(7)
    corners = rng.integers(0, 2, (K, FIELDS)) * 3.0
    x = corners[np.arange(RECORDS) % K] + rng.normal(0, 0.6, (RECORDS, FIELDS))
    init = x[rng.choice(RECORDS, K, replace=False)]
    with tempfile.TemporaryDirectory() as folder:
        x.astype("<f8").tofile(os.path.join(folder, "data.bin"))
        init.astype("<f8").tofile(os.path.join(folder, "centres.bin"))
        with open(os.path.join(folder, "sizes.txt"), "w") as f:
            f.write(f"{RECORDS} {FIELDS} {HIER} {K}\n")
        out = subprocess.run([os.path.join(build, "bench", "objectanalysis_bench"), "--benchmark_format=json",
                              f"--benchmark_repetitions={rounds}", "--benchmark_report_aggregates_only=false"],
                             env=dict(os.environ, TESSAVO_PEER_DIR=folder), check=True, capture_output=True, text=True)
    ours, passes, clusters = {}, 0, 0
    for b in json.loads(out.stdout)["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = b["name"].split("/")[0]
        ours[name] = min(ours.get(name, float("inf")), b["real_time"] / 1e3)
        passes = int(b.get("passes", passes)) or passes
        clusters = int(b.get("clusters", clusters)) or clusters

    from scipy.cluster.hierarchy import fcluster, linkage
    from scipy.spatial.distance import pdist
    from sklearn.cluster import KMeans
    sub = np.ascontiguousarray(x[:HIER])

    def hierarchical():
        z = linkage(sub, "single", metric="sqeuclidean")
        dmax = pdist(sub, "sqeuclidean").max()
        return fcluster(z, 0.05 * dmax, criterion="distance")

    labels = hierarchical()
    peer_h = best_of(hierarchical, rounds)
    km = lambda: KMeans(n_clusters=K, init=init, n_init=1, max_iter=max(passes, 1), tol=0, algorithm="lloyd").fit(x)
    peer_k = best_of(km, rounds)
    print(f"{os.cpu_count()} cores; best of {rounds}")
    print(f"{'case':<34}{'ours s':>9}{'peer s':>9}{'ratio':>7}  peer")
    print(f"{'hierarchical 10^4 (thr 0.05)':<34}{ours['BM_WindowHierarchical']:>9.3f}{peer_h:>9.3f}"
          f"{ours['BM_WindowHierarchical'] / peer_h:>7.2f}  scipy linkage+pdist+fcluster "
          f"({clusters} vs {labels.max()} clusters)")
    print(f"{'k-means 10^6, k=8 (' + str(passes) + ' passes)':<34}{ours['BM_WindowKMeans']:>9.3f}{peer_k:>9.3f}"
          f"{ours['BM_WindowKMeans'] / peer_k:>7.2f}  sklearn Lloyd, same start and passes")


if __name__ == "__main__":
    main()
