#!/usr/bin/env python3
"""Runs every case of cases.py against a built srclist and compares bytes.

  run_cases.py --platform native --program build/native/srclist
  run_cases.py --platform windows --program build/windows/srclist.exe \
      --emulator "env;WINEDEBUG=-all;wine"

Each case gets a fresh folder, which is the program's working folder. A path
in a case is laid out as it would be on the platform: for the native program,
where only "/" separates folders, a backslash stays part of the file name (the
program sees the same argument and writes the same list); for Windows it is a
folder separator. Names are given to the native program in code page 1252, as
Windows would; Wine takes UTF-8 and converts them itself.
"""

import argparse
import os
import re
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cases import CASES, NOT_CREATED, REFUSED, UNCHECKED  # noqa: E402

TIMEOUT = 20


class Layout:
    def __init__(self, platform, root):
        self.platform = platform
        self.root = root

    def arg(self, text):
        return text.encode("cp1252" if self.platform == "native" else "utf-8")

    def host(self, text):
        if self.platform == "windows":
            text = text.replace("\\", "/")
        return os.path.join(os.fsencode(self.root), self.arg(text))


def make_files(case, layout):
    for folder in case.folders:
        os.makedirs(layout.host(folder))
    for name, data in case.files.items():
        path = layout.host(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for link, target in case.hard_links.items():
        os.link(layout.host(target), layout.host(link))
    for link, target in case.symlinks.items():
        os.symlink(layout.arg(target), layout.host(link))


def snapshot(root):
    """Every regular file under root, with its bytes."""
    files = {}
    for dirpath, _, names in os.walk(os.fsencode(root)):
        for name in names:
            path = os.path.join(dirpath, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    files[os.path.relpath(path, os.fsencode(root))] = f.read()
    return files


def limits(case):
    def apply():
        if case.file_size_limit is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # so that a write fails instead
            resource.setrlimit(resource.RLIMIT_FSIZE, (case.file_size_limit, case.file_size_limit))
    return apply


def feed_fifo(path, pieces, list_path, expected, proc, errors):
    """Writes the project piece by piece, each once the list holds what it
    must hold at the end, then keeps the pipe open until the program is done."""
    try:
        with open(path, "wb") as pipe:
            for n, piece in enumerate(pieces):
                if n > 0 and not wait_for_file(list_path, expected, proc):
                    errors.append("the list did not hold its lines before piece %d of the project was sent" % n)
                pipe.write(piece)
                pipe.flush()
            proc.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        errors.append("the program still waits for the pipe's writer after %d s" % TIMEOUT)
        proc.kill()
    except OSError as e:
        errors.append("pipe: %s" % e)


def wait_for_file(path, expected, proc, seconds=5):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and proc.poll() is None:
        try:
            with open(path, "rb") as f:
                if f.read() == expected:
                    return True
        except OSError:
            pass
        time.sleep(0.01)
    return False


def read_pipe(fd, proc, chunks):
    """Reads the pipe until its end, or until the program has ended and the
    pipe holds nothing more: a process that Wine starts may keep the pipe's
    other end open long after."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        ended = proc.poll() is not None
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            data = os.read(fd, 65536)
            if not data:
                return
            chunks.append(data)
        elif ended:
            return


def case_environment(case):
    env = dict(os.environ, LANG=case.locale, LC_ALL=case.locale)
    for name, value in case.environment.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def case_locales(case):
    env = case_environment(case)
    return {env[name] for name in ("LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES") if env.get(name)}


def run_case(case, options):
    errors = []
    root = tempfile.mkdtemp(prefix="srclist-e2e-")
    try:
        layout = Layout(options.platform, root)
        make_files(case, layout)
        if case.fifo is not None:
            os.mkfifo(layout.host(case.args[0]))
        before = snapshot(root)

        command = options.emulator + [options.program] + [layout.arg(a) for a in case.args]
        env = case_environment(case)
        # The program's output goes to files, not pipes, unless the case asks
        # for a pipe: a process that Wine starts for its own services may keep
        # a pipe open long after the program has ended.
        with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
            reader = None
            stdout = out_file
            if case.stdout_to in ("pipe", "closed pipe"):
                reader, stdout = os.pipe()
                if case.stdout_to == "closed pipe":
                    os.close(reader)
                    reader = None
            elif case.stdout_to is not None:
                stdout = open(case.stdout_to, "wb")
            try:
                proc = subprocess.Popen(command, cwd=root, stdin=subprocess.DEVNULL, stdout=stdout, stderr=err_file,
                                        env=env, preexec_fn=limits(case))
            finally:
                if stdout is not out_file:
                    os.close(stdout) if isinstance(stdout, int) else stdout.close()
            piped = []
            if reader is not None:
                read_pipe(reader, proc, piped)
                os.close(reader)
            feeder = None
            if case.fifo is not None:
                list_path = layout.host(case.list_file)
                feeder = threading.Thread(target=feed_fifo, args=(layout.host(case.args[0]), case.fifo, list_path,
                                                                  case.listing, proc, errors))
                feeder.start()
            try:
                proc.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=TIMEOUT)
                errors.append("timed out after %d s" % TIMEOUT)
            if feeder:
                feeder.join(timeout=TIMEOUT)
                if feeder.is_alive():
                    errors.append("the pipe's writer still runs after %d s" % TIMEOUT)
            out_file.seek(0)
            err_file.seek(0)
            out, err = out_file.read(), err_file.read()
            if reader is not None:
                out = b"".join(piped)
        after = snapshot(root)

        expected_out = case.stdout.replace(b"{argv0}", options.argv0).replace(b"{version}", options.version)
        if out != expected_out:
            errors.append("standard output %r, expected %r" % (out[:200], expected_out))
        if proc.returncode not in (0, 1):
            errors.append("exit status %d" % proc.returncode)
        if err.count(b"\n") > 1 or (err and not err.endswith(b"\r\n")):
            errors.append("standard error is not one CR LF line: %r" % err[:300])
        if case.status is not UNCHECKED and proc.returncode != case.status:
            errors.append("exit status %d, expected %d" % (proc.returncode, case.status))
        if case.stderr is REFUSED:
            if not err.startswith(b"srclist: the entry '"):
                errors.append("standard error %r, expected a refusal of an entry" % err)
        elif case.stderr is not UNCHECKED:
            expected = case.stderr.replace(b"{argv0}", options.argv0)
            if err != expected:
                errors.append("standard error %r, expected %r" % (err, expected))

        list_key = None
        if case.list_file is not None:
            list_path = layout.host(case.list_file)
            list_key = os.path.relpath(list_path, os.fsencode(root))
            got = after.get(list_key)
            if case.listing is NOT_CREATED:
                if os.path.lexists(list_path):
                    errors.append("the list file was created")
            elif case.listing is not UNCHECKED:
                if got is None:
                    errors.append("no list file")
                elif got != case.listing:
                    errors.append("list file differs:\n  got      %r\n  expected %r" %
                                  (got[:400], case.listing[:400]))
            # Every list is whole CR LF lines, but for one cut short by a file size limit.
            if got and case.file_size_limit is None:
                if any(not line.endswith(b"\r") for line in got.split(b"\n")[:-1]) or not got.endswith(b"\n"):
                    errors.append("a list line does not end in CR LF: %r" % got[:400])
        # Nothing but the list may change.
        for name, data in before.items():
            if name != list_key and after.get(name) != data:
                errors.append("%s was changed" % os.fsdecode(name))
        for name in after:
            if name not in before and name != list_key:
                errors.append("%s was created" % os.fsdecode(name))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return errors


# Two fresh tmpfs mounts number their first files alike; only the device
# tells a list on one from the project on the other.
MOUNTS_SCRIPT = r"""
set -e
mount -t tmpfs srclist a
mount -t tmpfs srclist b
printf '[Project tree]\r\nroot\r\n\ta.c\r\n[x]\r\n' > a/board.ppr
: > b/out.lst
[ "$(stat -c %i a/board.ppr)" = "$(stat -c %i b/out.lst)" ] || { echo "inodes differ"; exit 3; }
set +e
"$@" a/board.ppr b/out.lst
echo "status $?"
od -An -c b/out.lst
"""


def same_file_across_mounts(options):
    """A list on another file system whose file has the project's inode
    number is another file. Returns the errors, or a string saying why the
    case cannot run here."""
    root = tempfile.mkdtemp(prefix="srclist-e2e-")
    try:
        os.mkdir(os.path.join(root, "a"))
        os.mkdir(os.path.join(root, "b"))
        try:
            run = subprocess.run(["unshare", "--map-root-user", "--mount", "sh", "-c", MOUNTS_SCRIPT, "sh",
                                  options.program], cwd=root, capture_output=True, timeout=TIMEOUT)
        except OSError as e:
            return "unshare: %s" % e
        out = run.stdout.decode(errors="replace")
        if "inodes differ" in out:
            return "the two tmpfs mounts number their files differently here"
        if run.returncode != 0 or "status" not in out:
            return "this machine cannot mount tmpfs in a user namespace: %s" % run.stderr.decode(errors="replace")
        errors = []
        if "status 0" not in out or "a   .   c  \\r  \\n" not in out:
            errors.append("the list on the other mount was not written: %s %s" %
                          (out.strip(), run.stderr.decode(errors="replace").strip()))
        return errors
    finally:
        shutil.rmtree(root, ignore_errors=True)


def project_version():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")) as f:
        return re.search(r"project\(srclist VERSION (\S+)", f.read()).group(1)


def normal_locale(name):
    return name.lower().replace("-", "")


def installed_locales():
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True, errors="replace").stdout
    return {normal_locale(name) for name in listed.split()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--platform", choices=("native", "windows"), required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="", help="a ;-separated command that runs the program")
    parser.add_argument("--version", default=project_version(),
                        help="the version the program must print (default: the one of project())")
    parser.add_argument("-k", dest="only", help="run only the cases whose name holds this text")
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    options.version = options.version.encode()
    options.emulator = [part for part in options.emulator.split(";") if part]
    if options.platform == "windows":
        # What Wine hands the program as argv[0]: the DOS form of the path it was given.
        options.argv0 = ("Z:" + options.program.replace("/", "\\")).encode()
    else:
        options.argv0 = os.fsencode(options.program)

    # Wine takes the code pages from the locale, which must exist for that.
    locales = installed_locales() if options.platform == "windows" else None
    passed = failed = skipped = 0
    for case in CASES:
        if (case.only and case.only != options.platform) or (options.only and options.only not in case.name):
            skipped += 1
            continue
        missing = sorted(name for name in case_locales(case) if locales is not None and normal_locale(name) not in locales)
        if missing:
            why = "locale %s is not installed (scripts/test-all generates it as root)" % ", ".join(missing)
            if os.environ.get("CI") == "true":
                failed += 1
                print("FAIL %s\n     %s" % (case.name, why))
            else:
                skipped += 1
                print("skip %s: %s" % (case.name, why))
            continue
        errors = run_case(case, options)
        if errors:
            failed += 1
            print("FAIL %s" % case.name)
            for error in errors:
                print("     " + error.replace("\n", "\n     "))
        else:
            passed += 1
            print("ok   %s" % case.name)
    if options.platform == "native" and not options.only:
        errors = same_file_across_mounts(options)
        if isinstance(errors, str):
            skipped += 1
            print("skip same_file_check_across_mounts: " + errors.strip())
        elif errors:
            failed += 1
            print("FAIL same_file_check_across_mounts\n     " + "\n     ".join(errors))
        else:
            passed += 1
            print("ok   same_file_check_across_mounts")
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
