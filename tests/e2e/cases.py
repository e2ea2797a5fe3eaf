"""The end-to-end cases: each runs the real program once in a fresh folder.

Paths are relative to the case folder and written with a backslash between
folders, as a Windows user types them; characters outside ASCII stand for
their code-page 1252 bytes. File contents and expected bytes are given
exactly. The same cases, with the same expected bytes, run against the native
program and the Windows one.
"""

from dataclasses import dataclass, field
import os
import random
import re

CRLF = b"\r\n"

NOT_CREATED = "the list file must not exist"
UNCHECKED = "not checked"
# A refusal of a name, one line on standard error: its words are the unit
# table's (tests/build_names_test.cpp), which holds them once.
REFUSED = "a refusal of a name"


def project(*lines, end=CRLF):
    """A project file: every line ended by `end`."""
    return b"".join(line + end for line in lines)


def listing(*paths):
    return b"".join(path + CRLF for path in paths)


def message(text):
    return text + CRLF


USAGE = message(b"Usage: {argv0} <input file> <output file>")
# The program's own name, whatever path started it.
HELP = b"".join(message(line) for line in [
    b"Writes the C and assembler sources of a pspad project tree to a list file.",
    b"",
    b"Usage: srclist [--for=BUILD] PROJECT_FILE LIST_FILE",
    b"",
    b"  PROJECT_FILE  the editor's project file (.ppr) to read",
    b"  LIST_FILE     the list to write, a line a source: the project file's folder",
    b"                and a backslash before the entry; - for standard output",
    b"  --for=BUILD   refuse, by name, an entry that BUILD cannot take in a file",
    b"                name: make (srclist.mk), batch (build.bat) or cmake",
    b"  --setting=NAME=PATH  after --for, refuse as well the path of BUILD's",
    b"                setting NAME (SRCLIST_OBJDIR, say) that BUILD cannot take",
    b"  --help        print this help and exit (also -h and /?)",
    b"  --version     print the version and exit",
    b"",
    b"Exit status is 0 when the list is written, 1 on any error (one line on",
    b"standard error). The full page: the README, README.txt in the release zip,",
    b"share/doc/srclist/README.md under the prefix of an install.",
])
READ_FAILED = message(b"Couldn't read data from file")
INVALID = message(b"Invalid pspad project file")

CONFIG = [b"[Config]", b"Notes=", b"SaveRelativePaths=1"]
TREE = CONFIG + [b"", b"[Project tree]", b"board"]
AFTER = [b"[Open project files]", b"0=src\\main.c"]


def tree(*entries, after=AFTER):
    """A project whose tree holds `entries`, followed by another section."""
    return project(*TREE, *entries, *after)


@dataclass
class Case:
    name: str
    files: dict = field(default_factory=dict)  # path -> bytes
    args: tuple = ("board.ppr", "out.lst")
    status: object = 0
    stderr: object = b""
    list_file: object = "out.lst"  # where the list is read back; None: no list
    listing: object = b""  # its bytes afterwards, NOT_CREATED or UNCHECKED
    stdout: bytes = b""  # "{argv0}" and "{version}" stand for the program's path and version
    folders: tuple = ()
    hard_links: dict = field(default_factory=dict)  # new name -> existing file
    symlinks: dict = field(default_factory=dict)
    # Project bytes sent through a pipe named args[0], in pieces: before each
    # next piece, the list must already hold what it holds at the end.
    fifo: object = None
    file_size_limit: object = None  # bytes the program may write to one file
    only: object = None  # "native" or "windows"
    locale: str = "C.UTF-8"  # LANG and LC_ALL; under Wine it sets the code pages
    # Further environment, after the locale: a name set to None is removed.
    environment: dict = field(default_factory=dict)
    # Standard output: a file (None), "pipe", "closed pipe" (its reader gone)
    # or a path such as /dev/full.
    stdout_to: object = None


def random_project(seed, size):
    """Bytes that now and then look like a project file, to reach every phase."""
    rng = random.Random(seed)
    pieces = [b"[Project tree]", b"\r\n", b"\n", b"\t", b".c", b".S", b".asm", b"+", b"-",
              b"[", b"\r", b"\x00", b"\x1a", b"\\", b".", b"x" * 1100]
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.5:
            out += rng.choice(pieces)
        else:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 8)))
    return bytes(out)


EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
with open(os.path.join(EXAMPLES, "board.ppr"), "rb") as example:
    EXAMPLE = example.read()


def code_page_case(locale, ansi, oem, folder, entries, only=None, name=None, environment=None):
    """A project in one language, run under its locale. Under Wine the locale
    sets Windows' ANSI and OEM code pages; the list must be the entries in the
    OEM page. One more entry holds every character that both pages have."""
    shared = ""
    for byte in range(0x80, 0x100):
        try:
            char = bytes([byte]).decode(ansi)
            char.encode(oem)
        except UnicodeError:
            continue
        shared += char
    entries = entries + [shared + ".c"]
    return Case(name or "code_pages_%s_%s_to_%s" % (locale.split(".")[0], ansi, oem), locale=locale, only=only,
                environment=environment or {},
                files={folder + "\\board.ppr": tree(*[b"\t" + e.encode(ansi) for e in entries])},
                args=(folder + "\\board.ppr", "out.lst"),
                listing=listing(*[(folder + "\\" + e).encode(oem) for e in entries]))


# The example's list when it is run in the example's folder.
EXAMPLE_LIST = [b".\\startup\\crt0.S", b".\\startup\\vectors.asm", b".\\drivers\\clock.c", b".\\drivers\\uart.c",
                b".\\drivers\\adc.c", b".\\drivers\\timers\\pwm.c", b".\\drivers\\timers\\capture.C",
                b".\\lib\\crc16.c", b".\\lib\\fixmath.S", b".\\lib\\FLASH.ASM", b".\\lib\\mem.c", b".\\lib\\ntc.c",
                b".\\main.c"]

def readme_project_example():
    """The README's project file written by hand, the command it shows and
    what it says the command prints."""
    with open(os.path.join(EXAMPLES, "..", "README.md"), encoding="utf-8") as f:
        section = f.read().split("### The project file\n", 1)[1].split("\n## ", 1)[0]
    project_text, printed = re.findall(r"```text\n(.*?)```", section, re.S)
    name = re.search(r"`srclist (\S+) -` prints", section).group(1)
    return Case("the_readme_project_file_example", files={name: project_text.replace("\n", "\r\n").encode()},
                args=(name, "-"), list_file=None, stdout=printed.replace("\n", "\r\n").encode())


TYPICAL = tree(b"\tsrc\\main.c", b"\t+drivers", b"\t\tinc\\board.h", b"\tstart.S")

CASES = [
    # The run from start to end.
    Case("typical_project",
         files={"proj\\board": TYPICAL}, args=("proj\\board", "sources"), list_file="sources",
         listing=listing(b"proj\\src\\main.c", b"proj\\start.S")),
    readme_project_example(),
    Case("the_example_project",
         files={"firmware\\board.ppr": EXAMPLE}, args=("firmware\\board.ppr", "sources.lst"),
         list_file="sources.lst", listing=listing(*[b"firmware" + line[1:] for line in EXAMPLE_LIST])),
    Case("project_in_the_current_folder_gives_dot",
         files={"board.ppr": TYPICAL}, listing=listing(b".\\src\\main.c", b".\\start.S")),
    Case("nested_project_folder",
         files={"a\\b\\c\\board.ppr": tree(b"\tx.c")}, args=("a\\b\\c\\board.ppr", "out.lst"),
         listing=listing(b"a\\b\\c\\x.c")),
    Case("lf_only_line_ends",
         files={"board.ppr": tree(b"\tsrc\\main.c", b"\tstart.S", after=[b"[x]"]).replace(CRLF, b"\n")},
         listing=listing(b".\\src\\main.c", b".\\start.S")),
    # Windows takes "/" as well as "\\": the list names the files from where the tool ran.
    Case("project_path_with_slashes",
         files={"firmware/board.ppr": EXAMPLE}, args=("firmware/board.ppr", "sources.lst"),
         list_file="sources.lst", listing=listing(*[b"firmware" + line[1:] for line in EXAMPLE_LIST])),
    Case("project_path_with_slashes_and_backslashes",
         files={"a\\b/c\\board.ppr": tree(b"\tx.c")},
         args=("a\\b/c\\board.ppr", "out.lst"), listing=listing(b"a\\b/c\\x.c")),
    Case("project_path_with_a_slash_last",
         files={"d\\e/board.ppr": tree(b"\ty.c")}, args=("d\\e/board.ppr", "out.lst"),
         listing=listing(b"d\\e\\y.c")),
    Case("existing_list_is_replaced",
         files={"board.ppr": tree(b"\ta.c"), "out.lst": b"old line that is longer\r\n" * 50},
         listing=listing(b".\\a.c")),

    # Which entries are written.
    Case("extensions",
         files={"board.ppr": tree(
             b"\ta.c", b"\tb.C", b"\tc.s", b"\td.S", b"\te.asm", b"\tf.ASM", b"\tg.Asm",
             b"\th.h", b"\ti.inc", b"\tj.txt", b"\tk.cpp", b"\tl.sx", b"\tm.c ", b"\tn.",
             b"\tnoext", b"\t.c", b"\tlib.old\\readme", b"\tlib.old\\x.s", b"\ta.b.asm",
             # Three letters that share two with asm, and one and two letters that share one.
             b"\tdocs\\notes.asc", b"\tweb\\index.asp", b"\tx.asx", b"\tx.xsm", b"\tx.aam", b"\tx.as",
             b"\tx.sm", b"\tx.a", b"\tx.cs", b"\tx.sc", b"\tx.asmx")},
         listing=listing(b".\\a.c", b".\\b.C", b".\\c.s", b".\\d.S", b".\\e.asm", b".\\f.ASM",
                         b".\\g.Asm", b".\\.c", b".\\lib.old\\x.s", b".\\a.b.asm")),
    Case("full_path_entries_stand_alone",
         files={"proj\\board": tree(
             b"\tC:\\lib\\crc.c", b"\t\tc:crc.c", b"\tC:/lib/x.c", b"\tz:\\y.S", b"\t\\\\server\\share\\crc.asm",
             b"\t\\\\?\\D:\\long.c", "\tD:\\Größe.c".encode("cp1252"),
             # Joined as every relative entry is.
             b"\t\\crc.c", b"\t..\\lib\\crc.c", b"\t1:\\x.c", "\té:\\x.c".encode("cp1252"), b"\t:x.c",
             b"\t C:\\blank.c", b"\tC\\:x.c")},
         args=("proj\\board", "out.lst"),
         listing=listing(b"C:\\lib\\crc.c", b"c:crc.c", b"C:/lib/x.c", b"z:\\y.S", b"\\\\server\\share\\crc.asm",
                         b"\\\\?\\D:\\long.c", b"D:\\Gr\x94\xe1e.c",
                         b"proj\\\\crc.c", b"proj\\..\\lib\\crc.c", b"proj\\1:\\x.c", b"proj\\\x82:\\x.c",
                         b"proj\\:x.c", b"proj\\ C:\\blank.c", b"proj\\C\\:x.c")),
    Case("project_saved_with_full_paths",
         files={"board.ppr": project(
             b"[Config]", b"Relative path=0", b"[Project tree]", b"board",
             b"\t-startup", b"\t\tD:\\work\\board\\startup\\crt0.S", b"\t\tD:\\work\\board\\startup\\linker.ld",
             b"\t-lib", b"\t\tE:\\shared\\lib\\crc16.c", b"\t\tE:\\shared\\lib\\crc16.h",
             b"\tD:\\work\\board\\main.c", b"[Open project files]", b"0=D:\\work\\board\\main.c")},
         listing=listing(b"D:\\work\\board\\startup\\crt0.S", b"E:\\shared\\lib\\crc16.c",
                         b"D:\\work\\board\\main.c")),
    Case("letter_case_of_the_entry_is_kept",
         files={"proj\\board": tree(b"\t\tsrc\\Main.C")}, args=("proj\\board", "out.lst"),
         listing=listing(b"proj\\src\\Main.C")),
    Case("virtual_folders_are_passed_over",
         files={"board.ppr": tree(b"\t+a.c", b"\t-b.c", b"+c.c", b"\t\t-d.s", b"\t e+.c", b"\tf-.c")},
         listing=listing(b".\\ e+.c", b".\\f-.c")),
    Case("blanks_belong_to_the_entry",
         files={"board.ppr": tree(b"\t  a.c", b"  b.c", b"\t\t\tc d.c")},
         listing=listing(b".\\  a.c", b".\\  b.c", b".\\c d.c")),
    Case("bracket_after_a_tab_is_an_entry",
         files={"board.ppr": tree(b"\t[name].c", b"\t[Project tree]")}, listing=listing(b".\\[name].c")),
    Case("duplicates_are_written_each_time",
         files={"board.ppr": tree(b"\ta.c", b"\tb.c", b"\ta.c")},
         listing=listing(b".\\a.c", b".\\b.c", b".\\a.c")),
    Case("empty_lines_do_not_end_the_tree",
         files={"board.ppr": tree(b"\ta.c", b"", b"", b"\tb.s")}, listing=listing(b".\\a.c", b".\\b.s")),
    Case("cr_before_the_line_end_only_is_dropped",
         # The first CR of CR CR LF stays, so "c\r" is not an extension that counts.
         files={"board.ppr": tree(b"\ta.c\r", b"\tb\r.c", after=[b"[x]"])},
         listing=listing(b".\\b\r.c")),
    Case("nul_and_high_bytes_are_data",
         files={"board.ppr": tree(b"\ta\x00b.c", b"\t\x7f\x01.s")},
         listing=listing(b".\\a\x00b.c", b".\\\x7f\x01.s")),
    Case("long_entries_are_written_whole",
         files={"board.ppr": tree(b"\t" + b"d" * 5000 + b".c",
                                  b"\t" + b"e" * 1019 + b".c",  # CR LF right at the reader's buffer end
                                  b"\tnext.c")},
         listing=listing(b".\\" + b"d" * 5000 + b".c", b".\\" + b"e" * 1019 + b".c", b".\\next.c")),

    # The code pages: ANSI in, OEM out.
    Case("entries_are_converted_to_oem",
         files={"board.ppr": tree("\tÜbersicht\\Größe.c".encode("cp1252"), b"\t\x80\x93q\x94\x95.asm")},
         listing=listing(b".\\\x9abersicht\\Gr\x94\xe1e.c", b".\\?\"q\"\x07.asm")),
    Case("non_ascii_project_path_is_converted",
         files={"é\\board.ppr": tree(b"\ta.c")}, args=("é\\board.ppr", "out.lst"),
         listing=listing(b"\x82\\a.c")),
    # A US-English Windows has the native program's pages; the others only Windows.
    code_page_case("en_US.UTF-8", "cp1252", "cp437", "Café", ["naïve\\résumé.c", "Crème brûlée.asm"]),
    code_page_case("de_DE.UTF-8", "cp1252", "cp850", "Schaltpläne", ["Übersicht\\Größe.c", "Maße\\Ölstand.S"],
                   only="windows"),
    code_page_case("cs_CZ.UTF-8", "cp1250", "cp852", "Řízení motoru",
                   ["ovladače\\čidlo_teploty.c", "přerušení\\Ďáblův_kód.asm"], only="windows"),
    code_page_case("ru_RU.UTF-8", "cp1251", "cp866", "Проект", ["Драйверы\\датчик.c", "Загрузчик\\вектора.S"],
                   only="windows"),
    # The system's code pages come from the characters' locale; the user's
    # (and a thread's) from the messages'. The list takes the system's.
    code_page_case("cs_CZ.UTF-8", "cp1250", "cp852", "Řízení", ["ovladače\\čidlo.c"], only="windows",
                   name="code_pages_of_the_system_not_of_the_user",
                   environment={"LC_ALL": None, "LANG": "en_US.UTF-8", "LC_CTYPE": "cs_CZ.UTF-8",
                                "LC_MESSAGES": "en_US.UTF-8"}),

    # Where the tree begins and ends.
    # The list is opened only once the header is read: before it, nothing is created or lost.
    Case("no_tree_section",
         files={"board.ppr": project(*CONFIG, *AFTER)}, status=1, stderr=READ_FAILED, listing=NOT_CREATED),
    Case("no_tree_section_leaves_an_existing_list_alone",
         files={"Makefile": b"all:\n\tmake it\n", "keep.lst": b"keep me\r\n"}, args=("Makefile", "keep.lst"),
         status=1, stderr=READ_FAILED, list_file="keep.lst", listing=b"keep me\r\n"),
    Case("swapped_arguments_leave_the_project_alone",
         files={"board.ppr": TYPICAL, "sources.lst": listing(b".\\src\\main.c")}, args=("sources.lst", "board.ppr"),
         status=1, stderr=READ_FAILED, list_file="board.ppr", listing=TYPICAL),
    Case("empty_project_file", files={"board.ppr": b""}, status=1, stderr=READ_FAILED, listing=NOT_CREATED),
    Case("header_is_the_last_line",
         files={"board.ppr": project(*CONFIG, b"[Project tree]")}, status=1, stderr=READ_FAILED),
    Case("header_then_only_the_root_line",
         files={"board.ppr": project(b"[Project tree]", b"board")}, status=1, stderr=READ_FAILED),
    *[Case("header_must_match_exactly_" + name,
           files={"board.ppr": project(header, b"board", b"\ta.c", b"[x]")}, status=1, stderr=READ_FAILED,
           listing=NOT_CREATED)
      for name, header in [("lower_case", b"[project tree]"), ("blank_before", b" [Project tree]"),
                           ("blank_after", b"[Project tree] "), ("tab_before", b"\t[Project tree]")]],
    Case("header_with_lf_line_end",
         files={"board.ppr": b"[Project tree]\nboard\n\ta.c\n[x]\n"}, listing=listing(b".\\a.c")),
    Case("line_after_the_header_is_never_an_entry",
         files={"board.ppr": project(b"[Project tree]", b"\troot.c", b"\ta.c", b"[x]")},
         listing=listing(b".\\a.c")),
    Case("empty_tree_walks_the_next_section",
         files={"board.ppr": project(b"[Project tree]", b"[Open project files]", b"\ta.c", b"b.s",
                                     b"[Selected Project Files]", b"\tc.c")},
         listing=listing(b".\\a.c", b".\\b.s")),
    Case("tree_runs_to_the_end_of_the_file",
         files={"board.ppr": project(*TREE, b"\ta.c", b"\tb.s")}, status=1, stderr=READ_FAILED,
         listing=listing(b".\\a.c", b".\\b.s")),
    Case("last_line_without_line_end_is_not_read",
         files={"board.ppr": project(*TREE, b"\ta.c") + b"\tb.c"}, status=1, stderr=READ_FAILED,
         listing=listing(b".\\a.c")),
    Case("ctrl_z_before_the_header_ends_the_file",
         files={"board.ppr": b"[Config]\r\n\x1a" + TYPICAL}, status=1, stderr=READ_FAILED, listing=NOT_CREATED),
    Case("ctrl_z_ends_the_file",
         files={"board.ppr": project(*TREE, b"\ta.c") + b"\x1a" + project(b"\tb.c", b"[x]")},
         status=1, stderr=READ_FAILED, listing=listing(b".\\a.c")),
    Case("nothing_after_the_closing_section_is_read",
         files={"board.ppr": tree(b"\ta.c", after=[b"[x]", b"\t\t", b"\tb.c"]) + b"\x00\xff no end"},
         listing=listing(b".\\a.c")),
    Case("tabs_only_line_is_invalid",
         files={"board.ppr": tree(b"\ta.c", b"\t\t", b"\tb.c")}, status=1, stderr=INVALID,
         listing=listing(b".\\a.c")),
    Case("single_tab_line_is_invalid",
         files={"board.ppr": tree(b"\t")}, status=1, stderr=INVALID),

    # The command line.
    Case("no_arguments", args=(), status=1, stderr=USAGE, listing=NOT_CREATED),
    *[Case("help_" + name, files={"board.ppr": TYPICAL}, args=(option,), stderr=b"", stdout=HELP,
           listing=NOT_CREATED)
      for name, option in [("long", "--help"), ("short", "-h"), ("slash_question_mark", "/?")]],
    Case("version", args=("--version",), stderr=b"", stdout=message(b"srclist {version}"), listing=NOT_CREATED),
    Case("help_with_another_argument_is_a_project_path",
         files={"board.ppr": TYPICAL}, args=("--help", "out.lst"), status=1,
         stderr=message(b"Couldn't open file for reading: --help"), listing=NOT_CREATED),
    Case("help_among_three_arguments", args=("--version", "--help", "x"), status=1, stderr=USAGE,
         listing=NOT_CREATED),
    Case("one_argument", files={"board.ppr": TYPICAL}, args=("board.ppr",), status=1, stderr=USAGE,
         listing=NOT_CREATED),
    Case("three_arguments", files={"board.ppr": TYPICAL}, args=("board.ppr", "out.lst", "x"), status=1,
         stderr=USAGE, listing=NOT_CREATED),

    # --for=BUILD: the same list, up to the first entry that build cannot take
    # (a CP1252 curly quote among them, a plain one in the OEM page).
    Case("for_make_refuses_an_entry_and_keeps_the_lines_before",
         files={"board.ppr": tree(b"\tsrc\\main.c", b"\ta\x93&calc&\x93.c", b"\tstart.S")},
         args=("--for=make", "board.ppr", "-"), list_file=None, stdout=listing(b".\\src\\main.c"), status=1,
         stderr=REFUSED),
    Case("for_make_refuses_a_carriage_return_inside_an_entry",
         files={"board.ppr": tree(b"\tx.c\r@evil.c")}, args=("--for=make", "board.ppr", "out.lst"), status=1,
         stderr=REFUSED),
    Case("for_batch_takes_blanks_and_what_cmd_takes_quoted",
         files={"board.ppr": tree(b"\tmy lib\\a&b(1)^!.c", b"\tstart.S", "\tBüro.c".encode("cp1252"))},
         args=("--for=batch", "board.ppr", "out.lst"), listing=listing(b".\\my lib\\a&b(1)^!.c", b".\\start.S"),
         status=1, stderr=REFUSED),
    # Judged as the project file holds it: the OEM page would make the curly
    # apostrophe a plain one, which build.bat takes, and another file's name.
    # Shown as the terminal shows it: UTF-8 here, the OEM page's own
    # characters on Windows, and what that page lacks by its number.
    Case("for_batch_judges_the_name_before_the_conversion", only="native",
         files={"board.ppr": tree("\tfan\u2019s.c".encode("cp1252"), "\tÜ\\bär.c".encode("cp1252"))},
         args=("--for=batch", "board.ppr", "-"), list_file=None, stdout=b"", status=1,
         stderr=message("srclist: the entry '.\\fan\u2019s.c' of board.ppr holds the byte 0x92, outside ASCII, "
                        "which build.bat cannot take in a file name; rename it".encode())),
    Case("for_batch_shows_a_name_in_the_consoles_page", only="windows",
         files={"board.ppr": tree("\tÜ\\bär.c".encode("cp1252"), "\tfan\u2019s.c".encode("cp1252"))},
         args=("--for=batch", "board.ppr", "-"), list_file=None, stdout=b"", status=1,
         stderr=message(b"srclist: the entry '.\\\x9a\\b\x84r.c' of board.ppr holds the byte 0xDC, outside ASCII, "
                        b"which build.bat cannot take in a file name; rename it")),
    # For a build, what a file that ends too soon lacks: a tree, or the
    # section after it (the lines before its end stay, as without --for).
    Case("for_a_file_without_a_tree_says_so",
         files={"board.ppr": project(*CONFIG, *AFTER)}, args=("--for=cmake", "board.ppr", "out.lst"), status=1,
         stderr=message(b"srclist: board.ppr holds no [Project tree] line, so it is no pspad project, or not one "
                        b"saved with its tree; name the right project file"), listing=NOT_CREATED),
    Case("for_a_file_that_ends_inside_its_tree_says_so",
         files={"board.ppr": project(b"[Project tree]", b"board", b"\ta.c")}, args=("--for=make", "board.ppr", "-"),
         list_file=None, stdout=listing(b".\\a.c"), status=1,
         stderr=message(b"srclist: board.ppr ends inside its [Project tree], with no section after it, so it is "
                        b"cut short; save the project again from pspad")),
    # For a build, each source once ('/' and '\\' name one folder), and a
    # drive only where there are drives.
    Case("for_a_build_lists_each_source_once",
         files={"board.ppr": tree(b"\ta.c", b"\tsub\\b.s", b"\ta.c", b"\tsub/b.s", b"\tA.c")},
         args=("--for=batch", "board.ppr", "out.lst"), listing=listing(b".\\a.c", b".\\sub\\b.s", b".\\A.c")),
    Case("for_a_build_refuses_a_drive_where_there_are_none", only="native",
         files={"board.ppr": tree(b"\ta.c", b"\tC:\\lib\\crc.c")}, args=("--for=cmake", "board.ppr", "out.lst"),
         status=1, listing=listing(b".\\a.c"),
         stderr=message(b"srclist: the entry 'C:\\lib\\crc.c' of board.ppr names a drive, which this system has not; "
                        b"save the project with relative paths (pspad's project settings)")),
    Case("for_a_build_refuses_a_lower_case_drive_too", only="native",
         files={"board.ppr": tree(b"\tc:\\lib\\crc.c")}, args=("--for=make", "board.ppr", "out.lst"), status=1,
         stderr=message(b"srclist: the entry 'c:\\lib\\crc.c' of board.ppr names a drive, which this system has not; "
                        b"save the project with relative paths (pspad's project settings)")),
    Case("for_a_build_takes_a_drive_on_windows", only="windows",
         files={"board.ppr": tree(b"\ta.c", b"\tC:\\lib\\crc.c", b"\tC:/lib/crc.c")},
         args=("--for=cmake", "board.ppr", "out.lst"),
         listing=listing(b".\\a.c", b"C:\\lib\\crc.c")),
    # A build's settings, judged before the project is read or the list made.
    Case("for_make_refuses_a_setting_before_anything",
         files={"board.ppr": TYPICAL},
         args=("--for=make", "--setting=SRCLIST_OBJDIR=obj", "--setting=SRCLIST_COMPILE_COMMANDS=a;b.json",
               "board.ppr", "out.lst"), status=1, listing=NOT_CREATED,
         stderr=message(b"srclist: SRCLIST_COMPILE_COMMANDS 'a;b.json' holds ';', which make cannot take in a file "
                        b"name; name another")),
    Case("for_make_takes_its_settings_and_lists",
         files={"board.ppr": tree(b"\ta.c")}, args=("--for=make", "--setting=SRCLIST_OBJDIR=obj\\boot",
                                                    "board.ppr", "out.lst"), listing=listing(b".\\a.c")),
    Case("a_setting_without_for_is_the_usage_line",
         files={"board.ppr": TYPICAL}, args=("--setting=SRCLIST_OBJDIR=obj", "board.ppr", "out.lst"), status=1,
         stderr=USAGE, listing=NOT_CREATED),
    Case("for_an_unknown_build_is_the_usage_line",
         files={"board.ppr": TYPICAL}, args=("--for=nmake", "board.ppr", "out.lst"), status=1, stderr=USAGE,
         listing=NOT_CREATED),
    Case("for_without_both_paths_is_the_usage_line",
         files={"board.ppr": TYPICAL}, args=("--for=make", "board.ppr"), status=1, stderr=USAGE,
         listing=NOT_CREATED),

    # "-" as the list: standard output, the same bytes as a list file.
    *[Case("list_to_standard_output_" + name, files={"board.ppr": TYPICAL, "-": b"keep me\r\n"},
           args=("board.ppr", "-"), stdout_to=to, list_file=None, stdout=listing(b".\\src\\main.c", b".\\start.S"))
      for name, to in [("as_a_file", None), ("as_a_pipe", "pipe")]],
    # In the OEM page, and a lone CR and each CR LF as they are: no text mode on the way.
    Case("list_to_standard_output_in_bytes",
         files={"board.ppr": tree("\tÜbersicht\\Größe.c".encode("cp1252"), b"\ta\rb.c")},
         args=("board.ppr", "-"), list_file=None,
         stdout=listing(b".\\\x9abersicht\\Gr\x94\xe1e.c", b".\\a\rb.c")),
    Case("list_to_standard_output_without_a_tree",
         files={"board.ppr": project(*CONFIG)}, args=("board.ppr", "-"), status=1, stderr=READ_FAILED,
         list_file=None),
    Case("list_to_standard_output_stops_at_an_invalid_line",
         files={"board.ppr": tree(b"\ta.c", b"\t\t", b"\tb.c")}, args=("board.ppr", "-"), status=1,
         stderr=INVALID, list_file=None, stdout=listing(b".\\a.c")),
    *[Case("list_to_standard_output_that_fails_" + name, files={"board.ppr": TYPICAL}, args=("board.ppr", "-"),
           stdout_to=to, status=1, stderr=message(b"Couldn't write data to file: -"), list_file=None)
      for name, to in [("closed_pipe", "closed pipe"), ("full_disk", "/dev/full")]],
    # Only the list takes "-": a project of that name is a file, and the same-file check is not asked.
    Case("project_file_named_dash",
         files={"-": TYPICAL}, args=("-", "out.lst"), listing=listing(b".\\src\\main.c", b".\\start.S")),
    Case("list_file_named_two_dashes_is_a_file",
         files={"board.ppr": TYPICAL}, args=("board.ppr", "--"), list_file="--",
         listing=listing(b".\\src\\main.c", b".\\start.S")),
    Case("project_file_named_dash_listed_to_standard_output",
         files={"-": TYPICAL}, args=("-", "-"), list_file=None, stdout=listing(b".\\src\\main.c", b".\\start.S")),

    # Files that cannot be used, and nothing lost.
    Case("missing_project_file", args=("missing.ppr", "out.lst"), status=1,
         stderr=message(b"Couldn't open file for reading: missing.ppr"), listing=NOT_CREATED),
    Case("missing_project_file_leaves_the_list_alone",
         files={"out.lst": b"keep me\r\n"}, args=("missing.ppr", "out.lst"), status=1,
         stderr=message(b"Couldn't open file for reading: missing.ppr"), listing=b"keep me\r\n"),
    Case("project_path_is_a_folder",
         folders=("proj",), files={"out.lst": b"keep me\r\n"}, args=("proj", "out.lst"), status=1,
         stderr=message(b"Couldn't open file for reading: proj"), listing=b"keep me\r\n"),
    Case("list_path_is_a_folder",
         files={"board.ppr": TYPICAL}, folders=("out",), args=("board.ppr", "out"), status=1,
         stderr=message(b"Couldn't open file for writing: out"), list_file=None),
    Case("list_in_a_missing_folder",
         files={"board.ppr": TYPICAL}, args=("board.ppr", "missing/out.lst"), status=1,
         stderr=message(b"Couldn't open file for writing: missing/out.lst"), list_file=None),
    Case("list_in_a_missing_folder_and_no_tree",  # the list is not opened before the header
         files={"board.ppr": project(*CONFIG)}, args=("board.ppr", "missing/out.lst"), status=1,
         stderr=READ_FAILED, list_file=None),
    Case("list_is_the_project_file",
         files={"board.ppr": TYPICAL}, args=("board.ppr", "board.ppr"), status=1,
         stderr=message(b"Input and output are the same file: board.ppr"), list_file=None),
    Case("list_is_the_project_file_by_another_name",
         files={"board.ppr": TYPICAL}, args=("board.ppr", "./board.ppr"), status=1,
         stderr=message(b"Input and output are the same file: ./board.ppr"), list_file=None),
    Case("list_is_a_hard_link_to_the_project_file",
         files={"board.ppr": TYPICAL}, hard_links={"link.lst": "board.ppr"}, args=("board.ppr", "link.lst"),
         status=1, stderr=message(b"Input and output are the same file: link.lst"), list_file=None),
    Case("list_is_a_symbolic_link_to_the_project_file",
         files={"board.ppr": TYPICAL}, symlinks={"link.lst": "board.ppr"}, args=("board.ppr", "link.lst"),
         status=1, stderr=message(b"Input and output are the same file: link.lst"), list_file=None),
    Case("project_is_a_symbolic_link_to_the_list",
         files={"board.ppr": TYPICAL}, symlinks={"link.ppr": "board.ppr"}, args=("link.ppr", "board.ppr"),
         status=1, stderr=message(b"Input and output are the same file: board.ppr"), list_file=None),
    # Under Wine, /dev/full is Z:\\dev\\full, the same device.
    Case("list_on_a_full_disk",
         files={"board.ppr": TYPICAL}, args=("board.ppr", "/dev/full"), status=1,
         stderr=message(b"Couldn't write data to file: /dev/full"), list_file=None),
    Case("write_failure_keeps_the_lines_before",
         files={"board.ppr": tree(*[b"\tsrc\\file%03d.c" % i for i in range(40)])}, file_size_limit=100,
         # The limit cuts the sixth line short; the five before it are whole.
         status=1, stderr=message(b"Couldn't write data to file: out.lst"),
         listing=listing(*[b".\\src\\file%03d.c" % i for i in range(40)])[:100]),
    # Each line is in the list as soon as it is read: the closing section is
    # sent only once both lines are there.
    Case("project_from_a_pipe_that_stays_open", only="native",
         fifo=(project(*TREE, b"\ta.c", b"\tb.s"), project(b"[x]")), args=("board.ppr", "out.lst"),
         listing=listing(b".\\a.c", b".\\b.s")),
    *[Case("random_bytes_%d" % seed, files={"board.ppr": random_project(seed, 3000)},
           status=UNCHECKED, stderr=UNCHECKED, listing=UNCHECKED) for seed in range(8)],

    # What only the Windows start-up code does.
    Case("wildcard_matching_one_project", only="windows",
         files={"board.ppr": TYPICAL}, args=("*.ppr", "out.lst"),
         listing=listing(b".\\src\\main.c", b".\\start.S")),
    Case("wildcard_of_one_character", only="windows",
         files={"board.ppr": TYPICAL}, args=("b?ard.ppr", "out.lst"),
         listing=listing(b".\\src\\main.c", b".\\start.S")),
    Case("wildcard_matching_two_projects", only="windows",
         files={"a.ppr": TYPICAL, "b.ppr": TYPICAL}, args=("*.ppr", "out.lst"), status=1,
         stderr=message(b"srclist: several project files match *.ppr (a.ppr b.ppr); name one"), listing=NOT_CREATED),
    Case("wildcard_takes_no_folder", only="windows", folders=("old.ppr",),
         files={"board.ppr": TYPICAL}, args=("*.ppr", "out.lst"),
         listing=listing(b".\\src\\main.c", b".\\start.S")),
    Case("wildcard_keeps_the_folder_it_names", only="windows",
         files={"proj\\board.ppr": TYPICAL}, args=("proj\\*.ppr", "out.lst"),
         listing=listing(b"proj\\src\\main.c", b"proj\\start.S")),
    # A pattern names a file to read, never one to write: main.c is kept.
    Case("wildcard_in_the_list_file_is_not_expanded", only="windows",
         files={"board.ppr": TYPICAL, "main.c": b"int main(void) { return 0; }\r\n"}, args=("board.ppr", "*.c"),
         status=1, stderr=message(b"Couldn't open file for writing: *.c"), list_file="main.c",
         listing=b"int main(void) { return 0; }\r\n"),
    Case("wildcard_matching_nothing_is_passed_as_is", only="windows",
         args=("*.ppr", "out.lst"), status=1, stderr=message(b"Couldn't open file for reading: *.ppr"),
         listing=NOT_CREATED),
]
