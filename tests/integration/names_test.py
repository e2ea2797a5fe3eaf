#!/usr/bin/env python3
"""Tree entries, project file names and settings, most of them drawn from
what the build takes and the rest random bytes, through the make fragment and
the CMake package (both generators, on this machine) and the example's
build.bat (in Wine's cmd.exe): each builds, or is refused by a message of
srclist's, and nothing else happens: no command of a name runs, no file
outside the build's own folders changes, nothing crashes, and the
compilation database is JSON. Each class says at its end how many of its
names built.

  names_test.py --build-dir build/native
  names_test.py --srclist build/windows/srclist.exe --wine wine --fake-cc build/windows/tests/fake_cc.exe

SRCLIST_NAMES sets how many names each build gets (scripts/fuzz-names runs
thousands); SRCLIST_NAMES_SEED starts them elsewhere (a failure names its seed).
"""

import json
import os
import random
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

EXAMPLES = os.path.join(harness.ROOT, "examples")
# Read before the harness forgets every SRCLIST... variable of the tester's.
SEED = int(os.environ.get("SRCLIST_NAMES_SEED", "1"))
NAMES = os.environ.get("SRCLIST_NAMES")
# What shells, make, gcc and the code-page conversion make something of,
# CP1252's curly quotes and angle quote among them (a backtick, " and < in the OEM page).
MEANINGFUL = b"`$&|;<>()'\"\\/ *?[]#%=:,@^!~{}+-.\r\n\t\x0b\x0c\x00\x1a\x91\x92\x93\x94\x8b\x9b"


ALNUM = bytes(range(ord("a"), ord("z") + 1)) + bytes(range(ord("A"), ord("Z") + 1)) + b"0123456789"
PRINTABLE = bytes(range(0x20, 0x7F))
# What each build takes in a name (the README's "Names a build cannot take"),
# a backslash for a folder's end.
MAKE_TAKES = ALNUM + b"_-.+~@\\"
BATCH_TAKES = bytes(c for c in PRINTABLE if c not in b'"*<>?%:|')
CMAKE_TAKES = bytes(c for c in PRINTABLE if c not in b'"*<>?;[]$:|')


def random_name(rng, takes, length=10):
    """Bytes of a name: seven in ten from what the build takes, the rest
    from every value, what shells and make mean most often."""
    name = bytearray()
    wild = rng.random() < 0.3
    for _ in range(rng.randrange(1, length)):
        if not wild:
            name.append(rng.choice(takes))
        else:
            name.append(rng.choice(MEANINGFUL) if rng.random() < 0.6 else rng.randrange(256))
    return bytes(name)


def random_entry(rng, takes):
    """A tree entry, ending in a source's extension."""
    return random_name(rng, takes) + rng.choice([b".c", b".C", b".S", b".s", b".asm"])


def project_file(entries):
    return b"[Project tree]\r\nnames\r\n" + b"".join(b"\t" + e + b"\r\n" for e in entries) + b"[Open project files]\r\n"



class RandomNames:
    """One project per name, a source of that name made when the list names
    one inside the project, then the build; subclasses say how it runs."""
    COUNT = 40
    LEAVE_OUT = ()
    TAKES = b""
    PROJECT = "board.ppr"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.reached = [0, 0]

    @classmethod
    def tearDownClass(cls):
        sys.stderr.write("%s: %d of %d names built, the rest refused by name\n" %
                         (cls.__name__, cls.reached[0], cls.reached[1]))
        super().tearDownClass()

    def listed_path(self, line):
        """Where the build finds the listed line, on this machine, or None outside the project."""
        raise NotImplementedError

    def list_of(self, project):
        """srclist's list for the build, or None when srclist refuses it."""
        raise NotImplementedError

    def build(self, project):
        """Runs the build; (status, all it printed)."""
        raise NotImplementedError

    def check_built(self, project, listed):
        pass

    def test_each_name_builds_or_is_refused_and_nothing_else_happens(self):
        count = int(NAMES or self.COUNT)
        rng = random.Random(SEED)
        for number in range(count):
            entry = random_entry(rng, self.TAKES)
            with self.subTest(seed=SEED, number=number, entry=entry):
                self.one_name(entry)

    def one_name(self, entry, project_name=None, settings=(), leave_out=()):
        root = harness.temporary_folder(self, "srclist-names-")
        project = os.path.join(root, "proj")
        self.lay_out(project)
        with open(os.path.join(project, os.fsdecode(project_name or self.PROJECT.encode())), "wb") as f:
            f.write(project_file([b"main.c", entry]))
        listed = self.list_of(project, project_name)
        if listed is not None:
            for line in listed:
                path = self.listed_path(project, line)
                if path and not os.path.exists(path):
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb"):
                        pass
        leave_out = self.LEAVE_OUT + tuple(leave_out)
        before = harness.snapshot(root, leave_out)
        status, output = self.build(project, settings)
        self.assertIn(status, (0, 1, 2), output)  # never a signal
        type(self).reached[1] += 1
        if status == 0:
            type(self).reached[0] += 1
            self.check_built(project, listed)
        else:
            # The tool's own messages, or a refusal by name ("srclist: ...").
            self.assertRegex(output, r"srclist: |Couldn't read data from file|Invalid pspad project file",
                             "a failure that no message of srclist's explains")
        self.assertEqual(harness.snapshot(root, leave_out), before, output)

    @staticmethod
    def inside(project, relative):
        path = os.path.normpath(os.path.join(project, relative))
        return path if path.startswith(project + os.sep) else None


class NativeNames(RandomNames, harness.LaidOut):
    """A build on this machine from an install's srclist: main.c and the
    build's own file (BUILD_FILE, its text with the install's folder for
    {layout}), and srclist's list --for=FOR."""
    LAYOUT = "install"
    FOR = ""
    BUILD_FILE = ("", "")

    def lay_out(self, project):
        os.makedirs(project)
        with open(os.path.join(project, "main.c"), "w") as f:
            f.write("int main(void) { return 0; }\n")
        with open(os.path.join(project, self.BUILD_FILE[0]), "w") as f:
            f.write(self.BUILD_FILE[1].format(layout=self.layout))

    def list_of(self, project, project_name=None):
        run = subprocess.run([os.path.join(self.layout, "bin", "srclist"), "--for=" + self.FOR,
                              project_name or self.PROJECT.encode(), "-"], cwd=project, capture_output=True, timeout=60)
        return run.stdout.split(b"\r\n")[:-1] if run.returncode == 0 else None

    def listed_path(self, project, line):
        return self.inside(project, os.fsdecode(line.replace(b"\\", b"/")))


class MakeNames(NativeNames, unittest.TestCase):
    """The fragment, with sh running its recipes and the database asked for."""
    LEAVE_OUT = (os.path.join("proj", "obj"), os.path.join("proj", "app"),
                 os.path.join("proj", "compile_commands.json"))
    TAKES = MAKE_TAKES
    FOR = "make"
    BUILD_FILE = ("Makefile", "SRCLIST_COMPILE_COMMANDS = compile_commands.json\n"
                              "include {layout}/share/srclist/srclist.mk\n"
                              "app: $(SRCLIST_OBJECTS) $(SRCLIST_OBJECTS_FILE)\n"
                              "\t$(CC) -o $@ @$(SRCLIST_OBJECTS_FILE)\n")

    def build(self, project, settings=()):
        run = subprocess.run(["make", "-C", project, "--no-print-directory", *settings], capture_output=True,
                             timeout=120, env=dict(os.environ, PATH="/usr/bin:/bin"))
        return run.returncode, (run.stdout + run.stderr).decode(errors="replace")

    def check_built(self, project, listed):
        self.assertTrue(os.path.exists(os.path.join(project, "app")))
        with open(os.path.join(project, "compile_commands.json"), encoding="utf-8") as f:
            self.assertEqual(len(json.load(f)), len(set(listed)))

    def test_each_project_name_and_setting_builds_or_is_refused(self):
        # The one .ppr of the folder under a random name, and an objects
        # folder under another (backslashes and all) inside the project.
        count = int(NAMES or self.COUNT) // 2
        rng = random.Random(SEED + 1)
        for number in range(count):
            project_name = random_name(rng, MAKE_TAKES).replace(b"/", b"") + b".ppr"
            folders = [random_name(rng, ALNUM + b"_-.+@", 6) for _ in range(rng.randrange(1, 3))]
            objdir = rng.choice((b"\\", b"/")).join(folders)
            top = os.fsdecode(folders[0])
            if b"\x00" in project_name or b"\x00" in objdir or top in ("main.c", "Makefile", "..", "."):
                continue
            with self.subTest(seed=SEED + 1, number=number, project=project_name, objdir=objdir):
                self.one_name(b"src\\x.c", project_name, [b"SRCLIST_OBJDIR=" + objdir],
                              leave_out=[os.path.join("proj", top)])


class BatchNames(RandomNames, unittest.TestCase):
    """The example's build.bat, with the stand-in toolchain; cmd.exe reads the
    list in the console's code page, the OEM page (437 here)."""
    COUNT = 24
    LEAVE_OUT = tuple(os.path.join("proj", name) for name in ("obj-bat", "board.elf", "board.hex", "board.map"))
    TAKES = BATCH_TAKES

    def setUp(self):
        if not (harness.OPTIONS.wine and harness.OPTIONS.fake_cc and harness.OPTIONS.srclist):
            harness.unavailable(self, "needs --wine, --fake-cc and the Windows --srclist")
        self.log_folder = harness.temporary_folder(self, "srclist-names-log-")
        self.image = "board"  # the project file's name, which names the image

    def lay_out(self, project):
        os.makedirs(project)
        shutil.copy(os.path.join(EXAMPLES, "build.bat"), project)
        shutil.copy(harness.OPTIONS.srclist, os.path.join(os.path.dirname(project), "srclist.exe"))
        with open(os.path.join(project, "main.c"), "w") as f:
            f.write("int main(void) { return 0; }\n")

    def list_of(self, project, project_name=None):
        run = subprocess.run(harness.OPTIONS.wine + [os.path.join(os.path.dirname(project), "srclist.exe"),
                                                     "--for=batch", os.fsdecode(project_name or b"board.ppr"), "-"],
                             cwd=project, capture_output=True, timeout=120, stdin=subprocess.DEVNULL,
                             env=dict(os.environ, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8"))
        return run.stdout.split(b"\r\n")[:-1] if run.returncode == 0 else None

    def listed_path(self, project, line):
        # cmd.exe's name for the line is this machine's name for the file, under Wine.
        return self.inside(project, line.decode("cp437").replace("\\", "/"))

    def build(self, project, settings=()):
        fake = harness.windows_path(harness.OPTIONS.fake_cc)
        return harness.in_cmd("build.bat", project, timeout=120, CC=fake, OBJCOPY=fake, SIZE=fake,
                              FAKE_CC_LOG=harness.windows_path(os.path.join(self.log_folder, "calls")),
                              LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")

    def check_built(self, project, listed):
        self.assertTrue(os.path.exists(os.path.join(project, self.image + ".elf")))

    def test_each_project_name_builds_or_is_refused(self):
        # The one .ppr of the folder under a random name, which names the image.
        count = int(NAMES or self.COUNT) // 2
        rng = random.Random(SEED + 1)
        for number in range(count):
            stem = random_name(rng, BATCH_TAKES.replace(b"\\", b"").replace(b"/", b""))
            if not stem.strip(b" .") or any(c < 0x20 or c in b'\\/"*<>?%:|' for c in stem):
                continue  # no Windows file name
            image = self.image = os.fsdecode(stem)
            with self.subTest(seed=SEED + 1, number=number, project=stem):
                self.one_name(b"main2.c", stem + b".ppr",
                              leave_out=[os.path.join("proj", image + ext) for ext in (".elf", ".hex", ".map")])

    def test_names_cmd_would_run_are_compiled_as_they_stand(self):
        # Quoted, each is one file name to cmd.exe, and reaches the compiler whole.
        for entry in (b"a&echo pwned&.c", b"x^&(y)!z.c", b"my lib\\a;b,c=d[1].c", b"a&&b.S"):
            with self.subTest(entry=entry):
                self.one_name(entry)
                compiles = [call for call in harness.fake_cc_calls(os.path.join(self.log_folder, "calls"))
                            if "-c" in call]
                self.assertEqual(compiles[-1][-1], ".\\" + entry.decode())


class PackageNames(NativeNames, unittest.TestCase):
    """The CMake package, with both generators, each in its own build folder."""
    COUNT = 10
    GENERATORS = ("Unix Makefiles", "Ninja")
    LEAVE_OUT = tuple(os.path.join("proj", "build-%d" % n) for n in range(2))
    TAKES = CMAKE_TAKES
    FOR = "cmake"
    BUILD_FILE = ("CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(names C ASM)\n"
                                    "find_package(srclist CONFIG REQUIRED)\nadd_executable(app)\n"
                                    "srclist_target_sources(app)\n")

    def build(self, project, settings=()):
        outputs, statuses = [], []
        for n, generator in enumerate(self.GENERATORS):
            folder = os.path.join(project, "build-%d" % n)
            for command in (["cmake", "-S", project, "-B", folder, "-G", generator,
                             "-DCMAKE_PREFIX_PATH=" + self.layout], ["cmake", "--build", folder]):
                run = subprocess.run(command, capture_output=True, timeout=300)
                outputs.append((run.stdout + run.stderr).decode(errors="replace"))
                if run.returncode != 0:
                    break
            statuses.append(run.returncode)
        # Both generators agree.
        self.assertEqual(len(set(statuses)), 1, outputs)
        return (statuses[0] and 1), "\n".join(outputs)

    def check_built(self, project, listed):
        for n in range(len(self.GENERATORS)):
            self.assertTrue(os.path.exists(os.path.join(project, "build-%d" % n, "app")))


if __name__ == "__main__":
    sys.exit(harness.main(MakeNames, BatchNames, PackageNames))
