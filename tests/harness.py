"""What the Python tests share: the command line every test file takes,
where srclist is laid out as users get it, a tree edited as the editor would,
Windows programs run in Wine's cmd.exe, and a skip that fails under CI.

Every test file ends with `sys.exit(harness.main(...))`, and takes
  --srclist PROGRAM    the srclist under test (native, or srclist.exe)
  --build-dir DIR      its build, for `cmake --install` and the release zip
  --layout install|zip srclist installed from that build, or its release unzipped
  --version X.Y.Z      the version the build must give
  --wine COMMAND       a ;-separated command that runs Windows programs
  --make MAKE.EXE      GNU make for Windows
  --fake-cc CC.EXE     the stand-in Windows toolchain (tests/fake_cc.cpp)
  -k TEXT              only the tests whose name holds TEXT
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

TESTS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TESTS)
CI = os.environ.get("CI") == "true"
# The status of a test file that could run nothing here; ctest's SKIP_RETURN_CODE.
SKIPPED = 77
OPTIONS = None  # the command line, set by main()


def unavailable(test, why):
    """Skips the test, or fails it under CI=true, where every test must run."""
    if CI:
        test.fail(why + " (scripts/setup installs what the tests need)")
    test.skipTest(why)


def need_programs(test, *programs):
    missing = [name for name in programs if not shutil.which(name)]
    if missing:
        unavailable(test, "not installed: " + " ".join(missing))


def windows_path(path):
    """The name Wine gives a file of this machine."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def edit_tree(test, project_file, old, new):
    """Replaces the tree line `old` (without its line end) by `new`, one or
    more lines; None takes it out."""
    with open(project_file, "rb") as f:
        text = f.read()
    test.assertIn(old + b"\r\n", text)
    with open(project_file, "wb") as f:
        f.write(text.replace(old + b"\r\n", b"" if new is None else new + b"\r\n", 1))


def backdate(top, seconds=2):
    """Every file under `top` made `seconds` older: what a build writes next
    is then newer, also to a make that keeps file times to the second."""
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                stat_ = os.stat(path)
                os.utime(path, (stat_.st_atime - seconds, stat_.st_mtime - seconds))


class ProjectFolder:
    """A test's copy of a project in self.project, its tree in the file that
    PROJECT_FILE names: the helpers every test of a project's files uses."""
    PROJECT_FILE = "counter.ppr"

    def path(self, name):
        return os.path.join(self.project, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)

    def edit_tree(self, old, new, project_file=None):
        edit_tree(self, self.path(project_file or self.PROJECT_FILE), old, new)


def snapshot(top, leave_out=()):
    """Every file and folder under `top` with its bytes (None for a folder), but
    for the relative paths in `leave_out` and what they hold: what a test
    compares before and after, to see that nothing else changed."""
    found = {}
    for folder, folders, names in os.walk(top):
        folders[:] = [f for f in folders if os.path.relpath(os.path.join(folder, f), top) not in leave_out]
        for name in folders + names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, top)
            if relative in leave_out:
                continue
            if os.path.isdir(path) or os.path.islink(path):
                found[relative] = None
            else:
                with open(path, "rb") as f:
                    found[relative] = f.read()
    return found


def temporary_folder(test, prefix="srclist-test-"):
    """A new folder, removed when the test ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


def install_layout(root):
    """srclist as `cmake --install` puts it in a fresh prefix: bin/srclist,
    share/srclist/srclist.mk, lib/cmake/srclist/."""
    prefix = os.path.join(root, "srclist")
    subprocess.run(["cmake", "--install", OPTIONS.build_dir, "--prefix", prefix], check=True,
                   stdout=subprocess.DEVNULL, timeout=120)
    return prefix


def release_zip():
    """The release zip, made as a user makes it; its path. ctest makes it
    once for every test that needs it (release_zip_made); a test file run
    alone takes the one there, and makes it when there is none."""
    def made():
        return [n for n in os.listdir(OPTIONS.build_dir) if n.startswith("srclist-") and n.endswith("-win32.zip")]
    if not made():
        subprocess.run(["cmake", "--build", OPTIONS.build_dir, "--target", "package"], check=True,
                       stdout=subprocess.DEVNULL, timeout=600)
    names = made()
    if len(names) != 1:
        raise RuntimeError("not one release zip in %s: %s" % (OPTIONS.build_dir, names))
    return os.path.join(OPTIONS.build_dir, names[0])


def unzip_release(root, runnable=False):
    """The release zip unzipped in root; the folder it made. With runnable,
    its srclist.exe is moved aside for a script of the same name that runs it
    through Wine, so that this machine's make and CMake can start it."""
    with zipfile.ZipFile(release_zip()) as archive:
        archive.extractall(root)
        top = os.path.join(root, archive.namelist()[0].split("/")[0])
    if runnable:
        exe = os.path.join(top, "srclist.exe")
        os.rename(exe, exe + ".real")
        with open(exe, "w") as f:
            f.write('#!/bin/sh\nexec %s "%s" "$@"\n' % (" ".join(OPTIONS.wine), exe + ".real"))
        os.chmod(exe, os.stat(exe).st_mode | stat.S_IXUSR)
    return top


class LaidOut:
    """srclist laid out once for a test class, in a folder removed after it:
    LAYOUT "install" (as `cmake --install` puts it), "zip" (the release
    unzipped, its srclist.exe run through Wine) or "unzipped" (as it stands);
    None takes --layout. The folder is cls.layout."""
    LAYOUT = None

    @classmethod
    def setUpClass(cls):
        root = tempfile.mkdtemp(prefix="srclist-layout-")
        cls.addClassCleanup(shutil.rmtree, root, True)
        how = cls.LAYOUT or OPTIONS.layout
        cls.layout = install_layout(root) if how == "install" else unzip_release(root, runnable=how == "zip")


def copy_of(test, project, name):
    """A fresh copy of the folder `project` as `name` in a temporary folder,
    removed when the test ends; (that folder, the copy)."""
    root = temporary_folder(test, "srclist-user-")
    copy = os.path.join(root, name)
    shutil.copytree(project, copy)
    return root, copy


# Variables of this machine's make that must not reach a Windows build.
MAKE_VARIABLES = ("SRCLIST", "CC", "CFLAGS", "LDFLAGS", "CPPFLAGS", "MAKEFLAGS", "MFLAGS", "MAKELEVEL")


def start_in_cmd(command, cwd, output, path=(), **env):
    """Starts a command line in Wine's cmd.exe, with the Windows folders
    `path` in front of its PATH, everything it prints to the file `output`
    (not a pipe: a Wine server that it starts would hold that open)."""
    base = {k: v for k, v in os.environ.items() if k not in MAKE_VARIABLES}
    if path:
        base["WINEPATH"] = ";".join(windows_path(p) for p in path)
    base.update(env)
    args = command if isinstance(command, list) else [command]
    return subprocess.Popen(OPTIONS.wine + ["cmd", "/c", *args], cwd=cwd, env=base, stdin=subprocess.DEVNULL,
                            stdout=output, stderr=subprocess.STDOUT)


def printed(process, output, timeout=120):
    """The status of a process that start_in_cmd started, once it ends, and
    everything it printed."""
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        raise
    output.seek(0)
    return process.returncode, output.read().decode(errors="replace")


def in_cmd(command, cwd, path=(), timeout=120, **env):
    """Runs a command line as start_in_cmd does; (status, everything it printed)."""
    with tempfile.TemporaryFile() as output:
        return printed(start_in_cmd(command, cwd, output, path, **env), output, timeout)


def fake_cc_calls(log):
    """The arguments of each call of the stand-in toolchain, in order."""
    if not os.path.exists(log):
        return []
    with open(log, "rb") as f:
        return [line.decode("ascii", errors="replace").split("\t") for line in f.read().splitlines()]


def parse_options():
    """The command line of every test file, into OPTIONS."""
    global OPTIONS
    doc = sys.modules["__main__"].__doc__ or "tests"
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--srclist")
    parser.add_argument("--build-dir")
    parser.add_argument("--layout", choices=("install", "zip"), default="install",
                        help="srclist as `cmake --install` puts it, or the unzipped release")
    parser.add_argument("--version")
    parser.add_argument("--wine", default="")
    parser.add_argument("--make")
    parser.add_argument("--fake-cc")
    parser.add_argument("-k", dest="only")
    OPTIONS = parser.parse_args()
    OPTIONS.wine = [part for part in OPTIONS.wine.split(";") if part]
    for name in ("srclist", "build_dir", "make", "fake_cc"):
        if getattr(OPTIONS, name):
            setattr(OPTIONS, name, os.path.abspath(getattr(OPTIONS, name)))
    return OPTIONS


def run(*test_classes):
    """Runs the test classes (those -k chooses). Returns SKIPPED when every
    test was skipped, so that ctest shows it as skipped, not passed."""
    suite = unittest.TestSuite(unittest.defaultTestLoader.loadTestsFromTestCase(c) for c in test_classes)
    if OPTIONS.only:
        suite = unittest.TestSuite(t for s in suite for t in s if OPTIONS.only in t.id())
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if result.testsRun and len(result.skipped) == result.testsRun:
        print("SKIPPED: %s" % result.skipped[0][1])
        return 1 if CI else SKIPPED
    return 0 if result.wasSuccessful() else 1


def forget_the_testers_install():
    """What the tester's own srclist would lend a test: SRCLIST and its
    kin, CMake's search prefixes, and every folder of the PATH that holds a
    srclist (CMake looks beside it for the package, too). Each test names
    the srclist it tests."""
    for name in list(os.environ):
        if name.startswith("SRCLIST") or name == "CMAKE_PREFIX_PATH":
            del os.environ[name]
    folders = os.environ.get("PATH", "").split(os.pathsep)
    os.environ["PATH"] = os.pathsep.join(folder for folder in folders if not any(
        os.path.exists(os.path.join(folder, name)) for name in ("srclist", "srclist.exe")))


def main(*test_classes):
    parse_options()
    forget_the_testers_install()
    return run(*test_classes)
