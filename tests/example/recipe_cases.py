"""What every recipe of the example must do, written once: make on this
machine, make for Windows in cmd.exe, CMake with Ninja, and build.bat each
run these cases, and give only how they build and what a build compiled and
linked.

A recipe class gives:
  build(*args)       one build with these arguments; (status, everything it printed)
  compiled()         the sources the last build compiled, as the list names them
  linked()           the objects of the last build's link, in their order; None without a link
  object(source)     the object it makes of a list line
  image(name)        where it writes an image's file ("board.elf")
  settle()           makes a file written now newer than the last build's (waits, or backdates the build)
  error_at(line)     a pattern for how a compile error in drivers/adc.c names its place
and, where it differs, INCREMENTAL (it makes again only what changed),
PARALLEL and CLEAN_ALL (the arguments of a parallel build and of a clean and
a build in one call, None where it has none), and OWN_LIST: whether the
recipe itself follows the tree (build.bat), where the others take the make
fragment's or the CMake package's work, which their own tests hold.
"""

import os
import time

from common import TREE_SOURCES, link_map  # noqa: F401 (the recipes take it from here)

ADDED = ".\\drivers\\led.c"


class RecipeCases:
    INCREMENTAL = True
    PARALLEL = ("-j8",)
    CLEAN_ALL = ("-j8", "clean", "all")
    OWN_LIST = False

    def __init_subclass__(cls, **kwargs):
        # A case that does not apply to a recipe (build.bat builds everything
        # every time, and has no parallel build and no clean) is not run for
        # it, rather than shown as skipped, as a missing tool is.
        super().__init_subclass__(**kwargs)
        for name, applies in (("test_makes_nothing_again_when_nothing_changed", cls.INCREMENTAL),
                              ("test_touched_linker_script_links_again", cls.INCREMENTAL),
                              ("test_touched_header_compiles_its_includers_again_and_relinks", cls.INCREMENTAL),
                              ("test_parallel_build_from_clean", cls.PARALLEL is not None and cls.OWN_LIST),
                              ("test_clean_and_build_in_one_call", cls.CLEAN_ALL is not None and cls.OWN_LIST),
                              ("test_follows_an_entry_added_and_one_taken_out", cls.OWN_LIST),
                              ("test_failing_srclist_stops_before_any_compile", cls.OWN_LIST)):
            if not applies:
                setattr(cls, name, None)

    def built(self, *args):
        status, output = self.build(*args)
        self.assertEqual(status, 0, output)
        return output

    def tree_objects(self, sources=TREE_SOURCES):
        return [self.object(source) for source in sources]

    def image_files(self):
        return [self.image("board." + extension) for extension in ("elf", "hex")]

    def test_builds_each_source_once_and_links_them_in_tree_order(self):
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\tdrivers\\uart.c")  # listed twice
        self.built()
        self.assertEqual(sorted(self.compiled()), sorted(TREE_SOURCES))
        self.assertEqual(self.linked(), self.tree_objects())

    def test_sources_that_differ_only_in_extension_make_two_objects(self):
        self.add_pair()
        self.built()
        linked = self.linked()
        self.assertIn(self.object(".\\lib\\twin.c"), linked)
        self.assertIn(self.object(".\\lib\\twin.S"), linked)

    def test_makes_nothing_again_when_nothing_changed(self):
        self.built()
        self.settle()
        before = self.stamps(self.image_files())
        self.built()
        self.assertEqual(self.compiled(), [])
        self.assertIsNone(self.linked())
        self.assertEqual(self.stamps(self.image_files()), before)

    def test_follows_an_entry_added_and_one_taken_out(self):
        self.built()
        self.settle()
        self.add_led()
        self.built()
        if self.INCREMENTAL:
            self.assertEqual(self.compiled(), [ADDED])
        else:
            self.assertIn(ADDED, self.compiled())
        self.assertIn(self.object(ADDED), self.linked())
        self.settle()
        self.edit_tree(b"\tdrivers\\led.c", None)  # its file stays, and no clean
        self.built()
        if self.INCREMENTAL:
            self.assertEqual(self.compiled(), [])
        self.assertEqual(self.linked(), self.tree_objects())

    def test_failing_srclist_stops_before_any_compile(self):
        self.built()
        self.settle()
        before = self.stamps(self.image_files())
        self.edit_tree(b"\tmain.c", b"\tmain.c\r\n\t\t")  # a tree line of nothing but tabs
        status, output = self.build()
        self.assertNotEqual(status, 0)
        self.assertIn("Invalid pspad project file", output)
        self.assertEqual(self.compiled(), [])
        self.assertIsNone(self.linked())
        self.assertEqual(self.stamps(self.image_files()), before)

    def test_compile_error_names_the_file_and_line(self):
        # What the editor's log parser (%F:%L:*) reads: the path, then the line.
        line = self.break_adc("#error broken")
        status, output = self.build()
        self.assertNotEqual(status, 0)
        self.assertRegex(output, "(?m)^" + self.error_at(line))
        self.assertIsNone(self.linked())

    def test_parallel_build_from_clean(self):
        self.built(*self.PARALLEL)
        self.assertEqual(sorted(self.compiled()), sorted(TREE_SOURCES))
        self.assertEqual(self.linked(), self.tree_objects())

    def test_clean_and_build_in_one_call(self):
        self.built()
        self.settle()
        self.built(*self.CLEAN_ALL)
        self.assertEqual(sorted(self.compiled()), sorted(TREE_SOURCES))
        self.assertEqual(self.linked(), self.tree_objects())
        for name in self.image_files():
            self.assertTrue(os.path.exists(name), name)
        self.settle()
        if self.INCREMENTAL:  # and the next build finds everything in its place
            self.built()
            self.assertEqual((self.compiled(), self.linked()), ([], None))

    def test_image_takes_the_project_file_name_without_its_last_extension(self):
        os.rename(self.path("board.ppr"), self.path("board.v2.ppr"))
        self.built()
        for extension in ("elf", "map", "hex"):
            self.assertTrue(os.path.exists(self.image("board.v2." + extension)), extension)
        self.assertFalse(os.path.exists(self.image("board.elf")))

    def test_an_edited_source_makes_the_image_and_its_hex_again(self):
        self.built()
        self.settle()
        before = self.stamps(self.image_files())
        with open(self.path("main.c"), "a") as f:
            f.write("static const int edited __attribute__((used)) = 1;\n")
        self.built()
        after = self.stamps(self.image_files())
        for name in self.image_files():
            self.assertNotEqual(after[name][1], before[name][1], name)

    def test_touched_header_compiles_its_includers_again_and_relinks(self):
        self.built()
        self.settle()
        later = time.time() + 10
        os.utime(self.path("drivers/uart.h"), (later, later))
        self.built()
        self.assertEqual(sorted(self.compiled()), [".\\drivers\\uart.c", ".\\main.c"])
        self.assertEqual(self.linked(), self.tree_objects())

    def test_touched_linker_script_links_again(self):
        self.built()
        self.settle()
        later = time.time() + 10
        os.utime(self.path("startup/linker.ld"), (later, later))
        self.built()
        self.assertEqual(self.compiled(), [])
        self.assertEqual(self.linked(), self.tree_objects())


def list_form(path):
    """A source as the list names it: .\\drivers\\adc.c."""
    path = path.replace("/", "\\")
    return path if path.startswith(".\\") else ".\\" + path
