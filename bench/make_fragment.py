#!/usr/bin/env python3
"""What srclist.mk costs a make, against a Makefile written by hand.

  make_fragment.py --srclist build/native/srclist [--sources 10000] [--large 50000] [--runs 5]
                   [--fragment another/srclist.mk]

For a tree of --sources C and assembler sources (make_project.py's layout,
every source an empty file): `make -n` from clean, through the fragment, and
through a Makefile as a careful engineer writes it by hand for the same
objects (make's built-in rules and variables off, as Kbuild has them, CC set,
one pattern rule, the dependency files included), in turns, --runs times
each; the medians and their ratio. Then the same for an up-to-date tree (every object there); a real
make of that tree, which writes nothing, with the compilation database asked
for and without it, to show what the database costs;
and `make -n` of a tree of --large sources through the fragment, which must
finish. Everything is made in a RAM folder.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
FRAGMENT = os.path.join(HERE, "..", "integration", "srclist.mk")

BY_FRAGMENT = """include {fragment}

app: $(SRCLIST_OBJECTS) $(SRCLIST_OBJECTS_FILE)
\t$(CC) $(LDFLAGS) -o $@ @$(SRCLIST_OBJECTS_FILE) $(LDLIBS)
"""

# What a careful engineer writes by hand for the same tree: make's built-in
# rules and variables off, CC set, the objects named, one pattern rule, the
# dependency files included; and the least that builds it, without them.
BY_HAND = """MAKEFLAGS += -rR
CC := cc
OBJECTS := {objects}

app: $(OBJECTS)
\t$(CC) $(LDFLAGS) -o $@ $(OBJECTS) $(LDLIBS)

obj/%.o: %
\t@mkdir -p $(@D)
\t$(CC) $(CPPFLAGS) $(CFLAGS) -MMD -MP -c -o $@ $<
"""
DEPENDS = "\n-include $(OBJECTS:.o=.d)\n"

# The headers each source includes, as gcc -MMD -MP writes them to the
# object's dependency file.
HEADERS = ["include/header%d.h" % n for n in range(8)]


def dependency_file(obj, source):
    return "%s: %s \\\n %s\n%s" % (obj, source, " \\\n ".join(HEADERS), "".join("\n%s:\n" % h for h in HEADERS))


def make_tree(root, sources, srclist, fragment):
    subprocess.run([sys.executable, os.path.join(HERE, "make_project.py"), str(int(sources / 0.64) + 25),
                    os.path.join(root, "board.ppr")], check=True)
    listed = subprocess.run([srclist, "board.ppr", "-"], cwd=root, capture_output=True, check=True).stdout
    paths = [line[2:].decode().replace("\\", "/") for line in listed.split(b"\r\n") if line]
    for path in paths:
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        open(os.path.join(root, path), "w").close()
    objects = ["obj/%s.o" % path for path in paths]
    os.makedirs(os.path.join(root, "include"), exist_ok=True)
    for header in HEADERS:
        open(os.path.join(root, header), "w").close()
    with open(os.path.join(root, "fragment.mk"), "w") as f:
        f.write(BY_FRAGMENT.format(fragment=os.path.abspath(fragment)))
    by_hand = BY_HAND.format(objects=" \\\n  ".join(objects))
    with open(os.path.join(root, "hand.mk"), "w") as f:
        f.write(by_hand + DEPENDS)
    with open(os.path.join(root, "least.mk"), "w") as f:
        f.write(by_hand)
    return objects


def make_n(root, makefile, srclist, *options):
    start = time.perf_counter()
    result = subprocess.run(["make", *(options or ("-n",)), "-f", makefile, "SRCLIST=" + srclist], cwd=root,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("make -n -f %s failed: %s" % (makefile, result.stderr.decode(errors="replace")[-500:]))
    return elapsed


def compare(root, srclist, runs, what):
    """Medians of `runs` runs of each Makefile, taken in turns."""
    makefiles = ("fragment.mk", "hand.mk", "least.mk")
    times = {name: [] for name in makefiles}
    for name in makefiles:  # warm the caches
        make_n(root, name, srclist)
    for _ in range(runs):
        for name in makefiles:
            times[name].append(make_n(root, name, srclist))
    f, h, least = (statistics.median(times[name]) for name in makefiles)
    print("%-11s fragment %6.0f ms; by hand %6.0f ms (%.2fx), without dependency files %6.0f ms (%.2fx)" %
          (what, f * 1000, h * 1000, f / h, least * 1000, f / least))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--srclist", required=True)
    parser.add_argument("--sources", type=int, default=10000)
    parser.add_argument("--large", type=int, default=50000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--fragment", default=FRAGMENT, help="the fragment to measure (an older one, say)")
    options = parser.parse_args()
    srclist = os.path.abspath(options.srclist)
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    root = tempfile.mkdtemp(prefix="srclist-make-", dir=base)
    try:
        objects = make_tree(root, options.sources, srclist, options.fragment)
        print("%d sources, make -n, medians of %d:" % (len(objects), options.runs))
        compare(root, srclist, options.runs, "from clean")
        # Up to date: every object and its folder there, newer than its
        # source and with its dependency file, in the objects folder the fragment made, with its record.
        later = time.time() + 5
        subprocess.run(["make", "-f", "fragment.mk", "SRCLIST=" + srclist, "obj/compile.flags"], cwd=root,
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(root, "obj", "compile.flags"), os.path.join(root, "obj", "compile.done"))
        for obj in objects:
            path = os.path.join(root, obj)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "w").close()
            os.utime(path, (later, later))
            with open(path[:-2] + ".d", "w") as f:
                f.write(dependency_file(obj, obj[4:-2]))
        # The response file, as the last make left it.
        subprocess.run(["make", "-f", "fragment.mk", "SRCLIST=" + srclist, "obj/objects.rsp"], cwd=root,
                       check=True, stdout=subprocess.DEVNULL)
        compare(root, srclist, options.runs, "up to date")
        # A real make that finds everything made: the app too, newer than its objects.
        open(os.path.join(root, "app"), "w").close()
        os.utime(os.path.join(root, "app"), (later + 5, later + 5))
        asked = "SRCLIST_COMPILE_COMMANDS=compile_commands.json"
        make_n(root, "fragment.mk", srclist, "-s", asked)  # writes the database once
        database = os.path.join(root, "compile_commands.json")
        written = os.stat(database).st_mtime_ns
        times = {"with": [], "without": []}
        for _ in range(options.runs):
            times["with"].append(make_n(root, "fragment.mk", srclist, "-s", asked))
            times["without"].append(make_n(root, "fragment.mk", srclist, "-s"))
        if os.stat(database).st_mtime_ns != written:
            sys.exit("the compilation database was written again, with nothing changed")
        with_database, without = (statistics.median(times[name]) for name in ("with", "without"))
        print("up to date, make: with the compilation database %.0f ms, without it %.0f ms: +%.1f%% (%d KiB)" %
              (with_database * 1000, without * 1000, (with_database / without - 1) * 100,
               os.path.getsize(database) // 1024))
        shutil.rmtree(root)
        os.makedirs(root)
        objects = make_tree(root, options.large, srclist, options.fragment)
        seconds = make_n(root, "fragment.mk", srclist)
        print("%d sources, make -n through the fragment: %.2f s" % (len(objects), seconds))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
