#!/usr/bin/env python3
"""Side-by-side timing of our fit iteration, projection, nearest-node search
and single linkage against the peers (one iteration of scikit-learn's Lloyd
k-means, its brute-force nearest neighbours, scipy's single linkage) on the
same generated data, and of the speed-up from one thread to all of both the
fit iteration and the k-means iteration. Both sides' absolute times are
printed with their ratio, round by round and as medians.

The peer's iteration is the slope of the k-means fit time over max_iter (11
against 1, tol 0, the same given centres as our nodes), so that what a whole
fit adds once (checks, norms, the final assignment pass) is not counted.

Usage: bench/peers/compare.py [--window] [build-dir] [rounds] [threads] [cases]
  --window   instead: the object analysis window's k-means (10^6 x 8, k = 8,
             on all the cores and on one) against scikit-learn, and the
             statistics window's distances (10^4 x 20, Euclidean) against
             scipy's pdist and correlations (10^6 x 20, one core) against
             numpy's corrcoef, with the goal ratio beside each
  build-dir  a Release build holding bench/peers_bench (default build/release)
  rounds     interleaved rounds; each figure is the median (default 5)
  threads    threads for both sides (default: the cores of the process's
             affinity); run it as `taskset -c 4-7 bench/peers/compare.py`
             to pin both sides to the same cores
  cases      only these fitting cases, names joined by "|" (for instance
             "fit/clustered-flat50|fit/clustered-flat100"); default: all

The peers are used for measuring only, never by the program. They are taken
from this interpreter when it has them; otherwise the script tries to install
them into a scratch virtual environment under the system's temporary folder
and runs itself there. Without them it prints our figures alone.
"""
import json
import warnings
import os
import statistics
import subprocess
import sys
import tempfile
import time

RECORDS, FIELDS, LINKAGE = 100_000, 20, 3000
# name, side of the map, the data it is fitted to; the name says how its
# nodes are placed. "sheet" is the near-flat bent sheet, where a flat
# principal-axes start is almost the solution; "clustered" holds ten
# Gaussian blobs, where the same start is far from it and the solves take
# thousands of sweeps.
STARTS = [("half25", 25, "sheet"), ("random25", 25, "sheet"), ("flat25", 25, "sheet"), ("flat50", 50, "sheet"),
          ("clustered-flat50", 50, "clustered"), ("clustered-flat100", 100, "clustered")]
BLOBS = 10


def have_peers():
    try:
        import numpy, scipy, sklearn  # noqa: F401
        return True
    except ImportError:
        return False


def scratch_environment():
    """Re-runs the script in a scratch venv with the peers, if they install."""
    if os.environ.get("TESSAVO_PEER_VENV"):
        return False
    env = dict(os.environ, TESSAVO_PEER_VENV="1")
    # The system's interpreter may carry them as distribution packages.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        if subprocess.call(["/usr/bin/python3", "-c", "import numpy, scipy, sklearn"], stderr=subprocess.DEVNULL) == 0:
            sys.exit(subprocess.call(["/usr/bin/python3", *sys.argv], env=env))
    venv = os.path.join(tempfile.gettempdir(), "tessavo-peers-venv")
    try:
        if not os.path.exists(venv):
            subprocess.run([sys.executable, "-m", "venv", venv], check=True)
        pip = os.path.join(venv, "bin", "pip")
        subprocess.run([pip, "install", "--quiet", "numpy", "scipy", "scikit-learn"], check=True, timeout=600)
    except Exception as e:  # offline, no venv module, ...
        print(f"peers could not be installed ({e}); our figures only", file=sys.stderr)
        return False
    sys.exit(subprocess.call([os.path.join(venv, "bin", "python"), *sys.argv], env=env))


def write_inputs(folder, np):
    rng = np.random.default_rng(42)
    s = rng.uniform(-1, 1, RECORDS)
    t = rng.uniform(-1, 1, RECORDS)
    x = np.empty((RECORDS, FIELDS))
    for c in range(FIELDS):
        base = s if c == 0 else t if c == 1 else 0.5 * s * t * (1 if c % 2 == 0 else -1)
        x[:, c] = base + rng.normal(0, 0.3, RECORDS)
    # Ten blobs: centres drawn from N(0, 5^2) in every field, each blob's
    # spread from U(0.5, 1.5), the records given to the blobs uniformly.
    centres = rng.normal(0, 5, (BLOBS, FIELDS))
    spreads = rng.uniform(0.5, 1.5, BLOBS)
    blob = rng.integers(0, BLOBS, RECORDS)
    clustered = centres[blob] + rng.normal(0, 1, (RECORDS, FIELDS)) * spreads[blob][:, None]
    sets = {"sheet": x, "clustered": clustered}
    x.astype("<f8").tofile(os.path.join(folder, "data.bin"))
    clustered.astype("<f8").tofile(os.path.join(folder, "data_clustered.bin"))
    with open(os.path.join(folder, "sizes.txt"), "w") as f:
        f.write(f"{RECORDS} {FIELDS}\n")
    axes = {}
    for key, values in sets.items():
        mean = values.mean(axis=0)
        _, sv, vt = np.linalg.svd(values - mean, full_matrices=False)
        axes[key] = (mean, sv / np.sqrt(RECORDS), vt)
    starts = {}
    for name, side, key in STARTS:
        k = side * side
        values = sets[key]
        if name.startswith("random"):
            nodes = values[rng.choice(RECORDS, k, replace=False)]
        elif "flat" in name:  # the plane of the first two principal axes, +-2 sigma
            mean, sigma, vt = axes[key]
            u = np.linspace(-2, 2, side)
            g1, g2 = np.meshgrid(u, u, indexing="ij")
            nodes = mean + np.outer(g1.ravel() * sigma[0], vt[0]) + np.outer(g2.ravel() * sigma[1], vt[1])
        else:  # half fitted: three Lloyd passes from random records
            from sklearn.cluster import KMeans
            init = values[rng.choice(RECORDS, k, replace=False)]
            nodes = KMeans(n_clusters=k, init=init, n_init=1, max_iter=3, tol=0,
                           algorithm="lloyd").fit(values).cluster_centers_
        nodes = np.ascontiguousarray(nodes)
        nodes.astype("<f8").tofile(os.path.join(folder, f"nodes_{name}.bin"))
        starts[name] = nodes
    with open(os.path.join(folder, "starts.txt"), "w") as f:
        for name, side, key in STARTS:
            f.write(f"{name} {side} {'data' if key == 'sheet' else 'data_' + key}\n")
    sub = np.ascontiguousarray(x[:LINKAGE])
    sub.astype("<f8").tofile(os.path.join(folder, "linkage.bin"))
    with open(os.path.join(folder, "linkage.txt"), "w") as f:
        f.write(f"{LINKAGE}\n")
    return sets, starts, sub


def ours(build, folder, threads, only=None):
    env = dict(os.environ, TESSAVO_PEER_DIR=folder)
    if threads:
        env["TESSAVO_THREADS"] = str(threads)
    args = [os.path.join(build, "bench", "peers_bench"), "--benchmark_format=json"]
    if only:
        args.append(f"--benchmark_filter=^({only})/")
    out = subprocess.run(args, env=env, check=True, capture_output=True, text=True)
    times = {}
    for b in json.loads(out.stdout)["benchmarks"]:
        times[b["name"].split("/real_time")[0].split("/min_time")[0].split("/iterations")[0]] = b["real_time"] / 1e3
    return times


def best_of(f, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - t0)
    return best


def lloyd_iteration(x, init, short=1, long=11):
    """The cost of one Lloyd iteration: the slope of the fit time over
    max_iter (tol 0, the same given centres), so that the fit's validation,
    norms and final assignment pass cancel out. Divided by the iterations
    actually run, in case the labels settle before max_iter. With many
    centres (a second and more per iteration) fewer iterations and one run
    of each are enough."""
    from sklearn.cluster import KMeans
    repeat = 3
    if len(init) > 5000:
        long, repeat = min(long, 4), 1

    def run(iters):
        km = KMeans(n_clusters=len(init), init=init, n_init=1, max_iter=iters, tol=0, algorithm="lloyd")
        best, n_iter = float("inf"), 0
        for _ in range(repeat):
            t0 = time.perf_counter()
            km.fit(x)
            best = min(best, time.perf_counter() - t0)
            n_iter = km.n_iter_
        return best, n_iter

    t_short, n_short = run(short)
    t_long, n_long = run(long)
    if n_long <= n_short:
        return t_short / max(n_short, 1)
    return (t_long - t_short) / (n_long - n_short)


def peers(sets, starts, sub, threads, only=None):
    if threads:
        from threadpoolctl import threadpool_limits
        with threadpool_limits(limits=threads):
            return peers(sets, starts, sub, 0, only)
    from scipy.cluster.hierarchy import linkage
    from sklearn.neighbors import NearestNeighbors
    x = sets["sheet"]
    times = {}
    for name, _, key in STARTS:
        if only is not None and f"fit/{name}" not in only.split("|"):
            continue
        times[f"fit/{name}"] = lloyd_iteration(sets[key], starts[name])
        if name.startswith("half") and only is None:
            nn = NearestNeighbors(n_neighbors=1, algorithm="brute").fit(starts[name])
            times[f"project/{name}"] = times[f"nearest/{name}"] = best_of(lambda: nn.kneighbors(x))
    if only is None:
        times["linkage"] = best_of(lambda: linkage(sub, "single", metric="sqeuclidean"), 1)
    return times


def peer_blas():
    """The BLAS library the peer's numpy runs on, as loaded into this process.
    Debian's reference BLAS makes the peer several times slower than the
    optimised libraries its figures are usually taken with (libopenblas0)."""
    import numpy as np
    np.ones((64, 64)) @ np.ones((64, 64))
    with open("/proc/self/maps") as maps:
        libs = sorted({line.split()[-1] for line in maps if "blas" in line.split()[-1]})
    return [os.path.realpath(lib) for lib in libs] or ["(none found)"]


PEER_NAMES = {"fit": "one Lloyd iteration of k-means (slope over max_iter)",
              "project": "brute-force nearest neighbour (scikit-learn)",
              "nearest": "brute-force nearest neighbour (scikit-learn)",
              "linkage": "scipy single linkage"}
# The case whose speed-up from one thread to all is compared.
SCALING = "fit/random25"


# ---- the object analysis and statistics windows (--window) ----
# Our side: bench/objectanalysis_bench (k-means as the window runs it, with
# its copy of the records) and bench/datastat_bench (the distance list and
# the field correlations), both pinned with taskset to the same cores as the
# peer. The peer runs in this process with its BLAS and OpenMP pools limited
# by threadpoolctl and its affinity narrowed to the same cores.
KM_RECORDS, KM_FIELDS, KM_K = 1_000_000, 8, 8
# case: (ours benchmark, cores: "all" or 1, goal ratio)
WINDOW_CASES = {
    "k-means 10^6x8 k=8": ("objectanalysis_bench", "BM_WindowKMeans", "all", 0.7),
    "k-means 10^6x8 k=8 1 core": ("objectanalysis_bench", "BM_WindowKMeans", 1, 1.0),
    "distances 10^4x20 Eucl.": ("datastat_bench", "BM_PairDistances/0", "all", 0.45),
    "distances 10^4x20 Eucl. 1 core": ("datastat_bench", "BM_PairDistances/0", 1, 0.9),
    "correlations 10^6x20 1 core": ("datastat_bench", "BM_FieldCorrelations", 1, 0.9),
}


def write_kmeans_inputs(folder, np):
    """The records and starting centres of objectanalysis_peers.py."""
    rng = np.random.default_rng(7)
    corners = rng.integers(0, 2, (KM_K, KM_FIELDS)) * 3.0
    x = corners[np.arange(KM_RECORDS) % KM_K] + rng.normal(0, 0.6, (KM_RECORDS, KM_FIELDS))
    init = x[rng.choice(KM_RECORDS, KM_K, replace=False)]
    x.astype("<f8").tofile(os.path.join(folder, "data.bin"))
    init.astype("<f8").tofile(os.path.join(folder, "centres.bin"))
    with open(os.path.join(folder, "sizes.txt"), "w") as f:
        f.write(f"{KM_RECORDS} {KM_FIELDS} 10000 {KM_K}\n")
    return x, init


def statistics_inputs(np):
    """Data of datastat_bench's shape: uniform values with a shared part."""
    rng = np.random.default_rng(5)

    def data(records, fields):
        common = rng.random((records, 1)) * 2 - 1
        return 0.5 * common + rng.random((records, fields)) * 2 - 1

    return data(10000, 20), data(1000000, 20)


def ours_best(build, folder, program, name, cores, repeat=3):
    """Our best time (s) of `repeat` runs of a benchmark pinned to the cores,
    as the peer's is its best of as many, and the run's counters."""
    args = ["taskset", "-c", cores, os.path.join(build, "bench", program), "--benchmark_format=json",
            f"--benchmark_filter=^{name}(/|$)", f"--benchmark_repetitions={repeat}",
            "--benchmark_report_aggregates_only=false"]
    out = subprocess.run(args, env=dict(os.environ, TESSAVO_PEER_DIR=folder), check=True, capture_output=True,
                         text=True)
    runs = [b for b in json.loads(out.stdout)["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
    return min(b["real_time"] for b in runs) / 1e3, runs[0]


def window_main(build, rounds, cores):
    """Interleaved rounds of every window case: ours, then the peer, on the
    same cores, each side's best of three runs; medians over the rounds and
    their ratios beside the goals."""
    import numpy as np
    from threadpoolctl import threadpool_info, threadpool_limits
    from scipy.spatial.distance import pdist
    from sklearn.cluster import KMeans
    one = str(cores[0])
    every = ",".join(str(c) for c in cores)
    with tempfile.TemporaryDirectory() as folder:
        x, init = write_kmeans_inputs(folder, np)
        small, large = statistics_inputs(np)
        passes = int(ours_best(build, folder, "objectanalysis_bench", "BM_WindowKMeans", every, 1)[1]["passes"])

        def peer(case, threads):
            if case.startswith("k-means"):
                return best_of(lambda: KMeans(n_clusters=KM_K, init=init, n_init=1, max_iter=passes, tol=0,
                                              algorithm="lloyd").fit(x))
            if case.startswith("distances"):
                return best_of(lambda: pdist(small, "euclidean"))
            return best_of(lambda: np.corrcoef(large, rowvar=False))

        a, b = {}, {}
        for r in range(rounds):
            line = []
            for case, (program, name, width, _) in WINDOW_CASES.items():
                pinned = every if width == "all" else one
                threads = len(cores) if width == "all" else 1
                a.setdefault(case, []).append(ours_best(build, folder, program, name, pinned)[0])
                saved = os.sched_getaffinity(0)
                os.sched_setaffinity(0, cores if width == "all" else {cores[0]})
                try:
                    with threadpool_limits(limits=threads):
                        b.setdefault(case, []).append(peer(case, threads))
                finally:
                    os.sched_setaffinity(0, saved)
                line.append(f"{case} {a[case][-1]:.3f}/{b[case][-1]:.3f}")
            print(f"round {r + 1} (ours/peer s): " + "  ".join(line), flush=True)
        with threadpool_limits(limits=len(cores)):
            pools = ", ".join(f"{p['internal_api']} {p.get('version') or ''} {p['num_threads']} threads"
                              f" ({os.path.basename(p['filepath'])})" for p in threadpool_info())
        print(f"cores {every}; median of {rounds} interleaved rounds of best-of-3; k-means {passes} passes from "
              "the same centres")
        print(f"peer pools at {len(cores)} cores: {pools}; on 1 core every pool is limited to 1 thread")
        print(f"{'case':<32}{'ours s':>9}{'peer s':>9}{'ratio':>7}{'goal':>7}  peer")
        peers = {"k-means": "scikit-learn Lloyd, same start and passes", "distances": "scipy pdist",
                 "correlations": "numpy corrcoef"}
        for case, (_, _, _, goal) in WINDOW_CASES.items():
            ours_t, peer_t = statistics.median(a[case]), statistics.median(b[case])
            print(f"{case:<32}{ours_t:>9.3f}{peer_t:>9.3f}{ours_t / peer_t:>7.2f}{goal:>7.2f}  "
                  f"{peers[case.split()[0]]}")


def main():
    warnings.filterwarnings("ignore")  # k-means on duplicated records warns
    if "--window" in sys.argv:
        sys.argv.remove("--window")
        if not have_peers():
            scratch_environment()
        build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
        rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
        cores = sorted(os.sched_getaffinity(0))
        if len(sys.argv) > 3:
            cores = cores[:int(sys.argv[3])]
        window_main(build, rounds, cores)
        return
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    threads = int(sys.argv[3]) if len(sys.argv) > 3 and sys.argv[3] else len(os.sched_getaffinity(0))
    cases = sys.argv[4] if len(sys.argv) > 4 else None
    scaling = SCALING if cases is None or SCALING in cases.split("|") else None
    with_peers = have_peers() or scratch_environment()
    import numpy as np
    with tempfile.TemporaryDirectory() as folder:
        sets, starts, sub = write_inputs(folder, np)
        a, b = {}, {}
        single_a, single_b = [], []
        for r in range(rounds):
            # Interleaved: ours, the peer, then both again on one thread.
            ra = ours(build, folder, threads, cases)
            rb = peers(sets, starts, sub, threads, cases) if with_peers else {}
            sa = sb = None
            if scaling:
                sa = ours(build, folder, 1, SCALING)[SCALING] if threads > 1 else ra[SCALING]
                sb = (peers(sets, starts, sub, 1, SCALING)[SCALING] if threads > 1 else rb[SCALING]) if with_peers else None
            for k, v in ra.items():
                a.setdefault(k, []).append(v)
            for k, v in rb.items():
                b.setdefault(k, []).append(v)
            single_a.append(sa)
            single_b.append(sb)
            line = "  ".join(f"{k} {v:.4f}/{rb[k]:.4f}" if k in rb else f"{k} {v:.4f}" for k, v in ra.items())
            print(f"round {r + 1} (ours/peer s): {line}"
                  + (f"  {SCALING} on 1 thread {sa:.4f}" if sa is not None else "")
                  + (f"/{sb:.4f}" if sb is not None else ""), flush=True)
        print(f"{RECORDS} records x {FIELDS} fields, {threads} threads, median of {rounds} interleaved rounds")
        if with_peers:
            blas = peer_blas()
            print("peer BLAS: " + ", ".join(blas))
            if any("/blas/" in lib for lib in blas) and not any("openblas" in lib or "mkl" in lib for lib in blas):
                print("warning: the peer runs on the reference BLAS and is far slower than usual; "
                      "install an optimised BLAS (Debian: libopenblas0-pthread) for a fair comparison")
        print(f"{'case':<24}{'ours s':>10}{'peer s':>10}{'ratio':>8}  peer")
        for k in a:
            ours_t = statistics.median(a[k])
            if k in b:
                peer_t = statistics.median(b[k])
                print(f"{k:<24}{ours_t:>10.4f}{peer_t:>10.4f}{ours_t / peer_t:>8.2f}  {PEER_NAMES[k.split('/')[0]]}")
            else:
                print(f"{k:<24}{ours_t:>10.4f}")
        if scaling:
            ours_up = statistics.median(single_a) / statistics.median(a[SCALING])
            text = f"speed-up 1->{threads}: {SCALING} {ours_up:.2f}x"
            if with_peers:
                peer_up = statistics.median(single_b) / statistics.median(b[SCALING])
                text += f", k-means iteration {peer_up:.2f}x (ours/peer {ours_up / peer_up:.2f})"
            print(text)


if __name__ == "__main__":
    main()
