#!/usr/bin/env python3
"""Times commands side by side: each round runs the baseline and every other
command once, in turns that change from round to round, so that the machine's
drift hits all alike. Prints the median time of each and, for each other
command, the median of its per-round ratio to the baseline.

  pairs.py --runs N --warmup W --json OUT NAME=COMMAND NAME=COMMAND ...

The first NAME=COMMAND is the baseline. A command is split at blanks.
"""

import argparse
import json
import statistics
import subprocess
import sys
import time


def timed(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s exited with %d" % (" ".join(command), done.returncode))
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--json")
    parser.add_argument("commands", nargs="+")
    options = parser.parse_args()
    named = [entry.split("=", 1) for entry in options.commands]
    names = [name for name, _ in named]
    commands = [command.split() for _, command in named]

    for _ in range(options.warmup):
        for command in commands:
            timed(command)
    times = {name: [] for name in names}
    ratios = {name: [] for name in names[1:]}
    for round_ in range(options.runs):
        shift = round_ % len(commands)
        order = list(range(len(commands)))[shift:] + list(range(len(commands)))[:shift]
        this_round = {}
        for i in order:
            this_round[names[i]] = timed(commands[i])
        for name, elapsed in this_round.items():
            times[name].append(elapsed)
        for name in names[1:]:
            ratios[name].append(this_round[name] / this_round[names[0]])

    result = {"baseline": names[0],
              "median": {name: statistics.median(values) for name, values in times.items()},
              "ratio": {name: statistics.median(values) for name, values in ratios.items()}}
    for name in names:
        line = "%-12s median %8.2f ms" % (name, result["median"][name] * 1e3)
        if name in result["ratio"]:
            line += "   %.2fx %s (median of %d pairs)" % (result["ratio"][name], names[0], options.runs)
        print(line)
    if options.json:
        with open(options.json, "w") as f:
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
