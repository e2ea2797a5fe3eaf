#!/usr/bin/env python3
"""What srclist's CMake package costs a configure, against the same sources
listed by hand.

  cmake_package.py --build-dir build/native [--sources 10000] [--runs 3]

For a tree of --sources C sources (every one an empty file), `cmake -G Ninja`
into an empty build folder: through the package (installed from --build-dir
into a fresh prefix) and through a CMakeLists.txt that names every source in
add_executable, in turns, --runs times each; the medians and their ratio.
Everything is made in a RAM folder.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BY_PACKAGE = """cmake_minimum_required(VERSION 3.20)
project(app C)
find_package(srclist CONFIG REQUIRED)
add_executable(app)
srclist_target_sources(app)
"""
BY_HAND = """cmake_minimum_required(VERSION 3.20)
project(app C)
add_executable(app
  {sources})
"""


def make_tree(root, sources):
    paths = ["src/m%03d/f%05d.c" % (n // 100, n) for n in range(sources)]
    for folder in sorted({os.path.dirname(path) for path in paths}):
        os.makedirs(os.path.join(root, folder))
    for path in paths:
        open(os.path.join(root, path), "w").close()
    with open(os.path.join(root, "app.ppr"), "wb") as f:
        f.write(b"[Project tree]\r\napp\r\n")
        f.write(b"".join(b"\t%s\r\n" % path.replace("/", "\\").encode() for path in paths))
        f.write(b"[Open project files]\r\n")
    return paths


def configure(source, build, prefix):
    shutil.rmtree(build, ignore_errors=True)
    start = time.perf_counter()
    result = subprocess.run(["cmake", "-G", "Ninja", "-S", source, "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("cmake -S %s failed: %s" % (source, result.stderr.decode(errors="replace")[-500:]))
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--sources", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    root = tempfile.mkdtemp(prefix="srclist-cmake-", dir=base)
    try:
        prefix = os.path.join(root, "prefix")
        subprocess.run(["cmake", "--install", options.build_dir, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        trees = {}
        for name, text in (("package", BY_PACKAGE), ("by hand", None)):
            tree = os.path.join(root, name.replace(" ", "-"))
            paths = make_tree(tree, options.sources)
            with open(os.path.join(tree, "CMakeLists.txt"), "w") as f:
                f.write(text or BY_HAND.format(sources="\n  ".join(paths)))
            trees[name] = tree
        times = {name: [] for name in trees}
        for name, tree in trees.items():  # warm the caches
            configure(tree, os.path.join(root, "build"), prefix)
        for _ in range(options.runs):
            for name, tree in trees.items():
                times[name].append(configure(tree, os.path.join(root, "build"), prefix))
        package, by_hand = (statistics.median(times[name]) for name in ("package", "by hand"))
        print("%d C sources, cmake -G Ninja into an empty folder, medians of %d: package %.2f s; by hand %.2f s "
              "(%.2fx)" % (options.sources, options.runs, package, by_hand, package / by_hand))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
