# srclist.mk: compiles the C and assembler sources of a pspad project tree.
# GNU make 4.3 or newer, on Linux or Windows (cmd.exe or a Unix shell).
#
#   CFLAGS = -O2                     # before the include or after it
#   include path/to/srclist.mk
#   app$(SRCLIST_EXE): $(SRCLIST_OBJECTS) $(SRCLIST_OBJECTS_FILE)
#   	$(CC) $(LDFLAGS) -o $@ @$(SRCLIST_OBJECTS_FILE) $(LDLIBS)
#
# The README's "make" section lists what it reads and what it gives. How it
# goes, on every make that builds:
#
#   1. srclist lists the tree's sources on its standard output, and refuses
#      (srclist --for=make) any name that make or a shell could take for
#      more than one file name;
#   2. each source gets an object (obj/src/main.c.o for .\src\main.c) and one
#      rule, made by srclist_rule below, whose recipe is srclist_compile;
#   3. once every makefile is read, the compile command is compared with the
#      one the objects were compiled with (a change compiles everything
#      again, and says so), and the compilation database is written if asked;
#   4. the compiler's dependency files (-MMD -MP) are read, for the headers.

srclist_here := $(dir $(lastword $(MAKEFILE_LIST)))
srclist_goal := $(.DEFAULT_GOAL)

ifndef srclist_objdirs
# ---- What every include shares, defined once ----

# On Windows make runs recipes in sh.exe when it finds one on the PATH (MSYS,
# Git for Windows), else in cmd.exe, whose echo keeps the quotes.
ifeq ($(OS),Windows_NT)
SRCLIST_CMD_SHELL := $(if $(filter sh,$(shell echo "sh")),,yes)
SRCLIST_EXE := .exe
srclist_path_separator := ;
# make's default cc is no program on Windows.
ifeq ($(origin CC),default)
CC := gcc
endif
else
srclist_path_separator := :
endif

# cmd.exe takes only backslashes in the paths it is given.
srclist_native = $(if $(SRCLIST_CMD_SHELL),$(subst /,\,$(1)),$(1))
SRCLIST_RM = $(if $(wildcard $(1)),$(if $(SRCLIST_CMD_SHELL),del /f /q,rm -f) $(call srclist_native,$(wildcard $(1))))
# Neither fails on a folder that is there (make -B); cmd.exe makes the parents itself.
srclist_mkdir = $(if $(SRCLIST_CMD_SHELL),if not exist $(call srclist_native,$(1)) mkdir,mkdir -p) \
  $(call srclist_native,$(1))
srclist_rmdir = $(if $(SRCLIST_CMD_SHELL),rmdir /s /q,rm -rf) $(call srclist_native,$(1))
# A command that does nothing.
srclist_nothing = $(if $(SRCLIST_CMD_SHELL),rem,:)

srclist_empty :=
srclist_blank := $(srclist_empty) $(srclist_empty)
srclist_tab := $(srclist_empty)	$(srclist_empty)
srclist_comma := ,
define srclist_newline


endef

# gcc's language for each extension srclist lists. gcc tells .s from .S only
# by letter case and knows no .asm: .c and .C are C, .S preprocessed
# assembler, and the rest (.s, and .asm in any letter case) plain assembler.
srclist_language.c := c
srclist_language.C := c
srclist_language.S := assembler-with-cpp
srclist_language = $(or $(srclist_language$(suffix $(1))),assembler)

# The command that compiles source $(2) to object $(1): the rules run it, and
# the compilation database holds it, so both say the same.
srclist_command = $(CC) $(CPPFLAGS) $(CFLAGS) $(TARGET_ARCH) -MMD -MP
srclist_compile = $(srclist_command) -x $(call srclist_language,$(2)) -c -o $(1) $(2)
# Each object is named by the whole source name, so that x.c and x.S in one
# folder make two: .\drivers\adc.c gives obj/drivers/adc.c.o. A path that
# leaves the folder (..\common\x.c) or names a drive (C:\lib\x.c) stays under obj/.
srclist_name = $(subst //,/,$(subst //,/,$(subst :,,$(subst ..,__,$(patsubst ./%,%,$(subst \,/,$(1)))))))
# The object of source $(1) in the objects folder $(2).
srclist_object = $(2)/$(call srclist_name,$(1)).o
# Without V=1, one short line a step ("  CC      ./src/main.c") in place of the command.
srclist_step = $(if $(V),,@$(if $(srclist_silent),,$(info $(srclist_blank) $(if $(filter \
  c,$(call srclist_language,$(1))),CC,AS)      $(1))))

# Each name once, in the order given, in linear time: a variable for each
# name marks it seen, in the set that $(2) names. The name is spelt so that
# no character of a path ends the variable's name.
srclist_key = $(subst =,_e,$(subst :,_c,$(subst \#,_h,$(subst $$,_d,$(subst _,_u,$(1))))))
srclist_unique = $(strip $(foreach name,$(1),$(if $(srclist_seen.$(2).$(call srclist_key,$(name))),,$(eval \
  srclist_seen.$(2).$(call srclist_key,$(name)) := 1)$(name))))

# Whether two texts differ: each holds the other only when they are the
# same. Nested $(if)s, not $(and): make 4.3's $(and) can lose a long first
# result (a compilation database) while it expands the second.
srclist_differ = $(if $(findstring $(1),$(2)),$(if $(findstring $(2),$(1)),,yes),yes)
# Writes $(2) to the file $(1) unless it already holds it, so that a tool
# that watches the file is not woken for nothing.
srclist_write_changed = $(if $(call srclist_differ,$(file <$(1)),$(2)),$(file >$(1),$(2)))

# make -n and make -q look, and change nothing; make -s (and -q) print no steps.
srclist_looking := $(findstring n,$(firstword -$(MAKEFLAGS)))$(findstring q,$(firstword -$(MAKEFLAGS)))
srclist_silent := $(findstring s,$(firstword -$(MAKEFLAGS)))$(findstring q,$(firstword -$(MAKEFLAGS)))

# Writes $(2) to the file $(1) as a whole: to a name of this make's own
# first, then moved over $(1), so that another make reading $(1) at the same
# time (a build from the editor beside one in a terminal) reads the old text
# or the new, never a part. sh names this make by its process; cmd.exe has
# no such number, and two random ones stand in for it.
srclist_replace = $(file >$(1).$(srclist_token),$(2))$(shell $(if $(SRCLIST_CMD_SHELL),move /y \
  $(call srclist_native,$(1).$(srclist_token) $(1)) >nul,mv -f $(1).$(srclist_token) $(1)))
srclist_token = $(or $(srclist_token_made),$(eval srclist_token_made := $(shell $(if \
  $(SRCLIST_CMD_SHELL),echo %RANDOM%%RANDOM%,echo $$PPID)))$(srclist_token_made))

# A clean beside a build goal (make -j8 clean all) must not run while the
# build does; make 4.3 knows no .WAIT, so such a make runs one step at a time.
ifneq ($(and $(filter %clean,$(MAKECMDGOALS)),$(filter-out %clean,$(MAKECMDGOALS))),)
.NOTPARALLEL:
endif

# Each objects folder goes whole, and only one that holds compile.flags, the
# fragment's record of how its objects were compiled: a folder that the
# fragment did not make (SRCLIST_OBJDIR=src, say) is left as it is.
srclist-clean:
	$(foreach dir,$(wildcard $(srclist_objdirs)),$(if $(wildcard $(dir)/compile.flags),$(call \
	  srclist_rmdir,$(dir)),@$(info srclist: $(dir) holds no compile.flags, so srclist.mk did not make it; \
	  left as it is))$(srclist_newline))

# The includes so far; the objects folders whose compile command changed in
# the make before make started again (see "The compile command" below).
srclist_includes :=
srclist_relink :=

# What the check below does when the command has changed: says so (with
# V=1, the two commands too), removes the objects folder, and has make start
# again. It ends with a command, after which make looks at the file again.
define srclist_compile_again
$(info srclist: the compile command changed; compiling every source of $(srclist_project) again)
$(if $(V),$(info $(srclist_blank) was: $(file <$(srclist_dir)/compile.flags))$(info $(srclist_blank) now: $(srclist_command)))
$(shell $(call srclist_rmdir,$(srclist_dir)))
$(shell $(call srclist_mkdir,$(srclist_dir)))
$(file >$(srclist_dir)/compile.flags,$(srclist_command))
$(file >$@,srclist_relink += $(srclist_dir))
@$(srclist_nothing)
endef

# Whether the record $(1), the command the objects were compiled with, is
# another command than this make's (an empty record is none yet).
srclist_changed = $(if $(1),$(call srclist_differ,$(1),$(srclist_command)))
# What the check below does with the record $(1): nothing when it is the
# same; the first command into an empty record; and when it has changed,
# compiles every source again (make -n and make -q are told below instead).
srclist_compare = $(if $(srclist_looking),,$(if $(1),$(if $(call srclist_changed,$(1)),$(call \
  srclist_compile_again)),$(file >$(srclist_dir)/compile.flags,$(srclist_command))))
# Under make -n and make -q: srclist-force when the objects of folder $(1)
# were compiled with another command.
srclist_out_of_date = $(if $(call srclist_changed,$(file <$(1)/compile.flags)),srclist-force)

srclist-force:
# A failed step leaves no half-made file behind for the next make to trust.
.DELETE_ON_ERROR:
.PHONY: srclist-clean srclist-force

# ---- The compilation database, when SRCLIST_COMPILE_COMMANDS names it ----
# For each source of every include, the folder make runs in, the source, and
# the very command its rule runs, as one command line ("command"): the tools
# split it as the shell that runs the recipe does, so that quoting in the
# flags (-DVERSION=\"1.0\") means to them what it means to the compiler.
# Written once every makefile is read (the flags are known then), by the
# first include's check below, and only when its text changes.
srclist_json = $(subst $(srclist_tab),\t,$(subst ",\",$(subst \,\\,$(1))))
srclist_entry = {"directory": "$(call srclist_json,$(CURDIR))", "file": "$(call srclist_json,$(2))", \
  "command": "$(call srclist_json,$(call srclist_compile,$(1),$(2)))"}
srclist_entries = $(foreach n,$(srclist_includes),$(foreach source,$(srclist_sources.$(n)),$(call \
  srclist_entry,$(call srclist_object,$(source),$(srclist_objdir.$(n))),$(source))))
# Entries are joined by a blank; only between two of them does "} {"directory" stand.
srclist_database = [$(srclist_newline)$(subst "} {"directory","}$(srclist_comma)$(srclist_newline){"directory",$(srclist_entries))$(srclist_newline)]
srclist_write_database = $(if $(or $(srclist_database_written),$(srclist_looking)),,$(eval \
  srclist_database_written := yes)$(if $(call srclist_utf8,$(CURDIR)),$(call \
  srclist_write_changed,$(SRCLIST_COMPILE_COMMANDS),$(srclist_database)),$(warning srclist: no compilation \
  database: the folder make runs in, $(CURDIR), $(if $(SRCLIST_EXE),is in the ANSI code page to make,is not \
  UTF-8 text), and the database is UTF-8; build from a folder whose path is ASCII)$(shell $(call \
  SRCLIST_RM,$(SRCLIST_COMPILE_COMMANDS)))))
# The entries are ASCII (srclist --for=make has seen to it); the folder is
# "yes" when it is printable ASCII, or on a Unix shell when it is UTF-8
# without control characters. On Windows make has it in the ANSI code page.
srclist_open := (
srclist_close := )
srclist_printable := a b c d e f g h i j k l m n o p q r s t u v w x y z A B C D E F G H I J K L M N O P Q R S T \
  U V W X Y Z 0 1 2 3 4 5 6 7 8 9 ! " % & ' * + - . / : ; < = > ? @ [ \ ] ^ _ ` { | } ~
srclist_strip = $(if $(2),$(call srclist_strip,$(subst $(firstword $(2)),,$(1)),$(wordlist 2,99,$(2))),$(1))
srclist_unprintable = $(call srclist_strip,$(subst $(srclist_blank),,$(subst $(srclist_comma),,$(subst \
  $(srclist_open),,$(subst $(srclist_close),,$(subst $$,,$(subst \#,,$(1))))))),$(srclist_printable))
srclist_utf8 = $(if $(call srclist_unprintable,$(1)),$(if $(or $(SRCLIST_EXE),$(findstring \
  $(srclist_newline),$(1))),,$(shell printf '%s' '$(subst ','\'',$(1))' | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 \
  && ! printf '%s' '$(subst ','\'',$(1))' | LC_ALL=C grep -q '[[:cntrl:]]' && echo yes)),yes)
endif

# ---- This include: the program, the project and the objects folder ----

# srclist beside this file, then where the installed layout (bin/ beside
# share/) and the release zip (srclist.exe at its top) have it.
srclist_places := $(abspath $(srclist_here) $(srclist_here)../../bin $(srclist_here)../..)
ifeq ($(origin SRCLIST),undefined)
srclist_named :=
srclist_beside := $(foreach place,$(srclist_places),$(foreach name,srclist srclist.exe,$(if \
  $(wildcard $(place)/$(name)/.),,$(wildcard $(place)/$(name)))))
SRCLIST := $(firstword $(srclist_beside) srclist)
else
srclist_named := yes
endif
SRCLIST_OBJDIR ?= obj
SRCLIST_PROJECT ?= $(wildcard *.ppr)
SRCLIST_OBJECTS_FILE := $(SRCLIST_OBJDIR)/objects.rsp
srclist_flags := $(SRCLIST_OBJDIR)/compile.flags

# The objects folder is the fragment's alone: make clean removes it whole.
ifneq ($(words $(SRCLIST_OBJDIR)),1)
$(error srclist: SRCLIST_OBJDIR '$(SRCLIST_OBJDIR)' $(if $(SRCLIST_OBJDIR),has a blank,is empty), which make cannot take; name a folder without one (obj, say))
endif
ifneq ($(filter $(SRCLIST_OBJDIR),$(srclist_objdirs)),)
$(error srclist: SRCLIST_OBJDIR $(SRCLIST_OBJDIR) is taken by an earlier include of srclist.mk; give each project file a folder of its own)
endif
srclist_objdirs := $(srclist_objdirs) $(SRCLIST_OBJDIR)
srclist_n := $(words $(srclist_objdirs))

# Cleaning needs no list, nor a project file, nor srclist.
ifeq ($(and $(MAKECMDGOALS),$(if $(filter-out %clean,$(MAKECMDGOALS)),,yes)),)

ifeq ($(words $(SRCLIST_PROJECT)),0)
$(error srclist: no project file (*.ppr) in $(CURDIR); name one with SRCLIST_PROJECT)
else ifneq ($(words $(SRCLIST_PROJECT)),1)
# make splits a name at its blanks: "my board.ppr" is two words, no file each.
ifneq ($(filter-out $(wildcard $(SRCLIST_PROJECT)),$(SRCLIST_PROJECT)),)
$(error srclist: the project file '$(SRCLIST_PROJECT)' has a blank in its name or folder, which make cannot take; rename it (my_board.ppr, say))
endif
$(error srclist: several project files in $(CURDIR) ($(SRCLIST_PROJECT)); name one with SRCLIST_PROJECT)
endif

# A folder that is there, holds files, and holds no compile.flags was not
# made by the fragment (src, ., the project's own folder, build.bat's obj\
# before it kept a record): its objects would be trusted and its files lost to
# make clean.
ifeq ($(wildcard $(srclist_flags)),)
ifneq ($(wildcard $(SRCLIST_OBJDIR)/* $(SRCLIST_OBJDIR)/.[!.]*),)
$(error srclist: SRCLIST_OBJDIR $(SRCLIST_OBJDIR) holds files but no compile.flags, so srclist.mk did not make it, and make clean would remove it whole; remove it if it holds only objects, or name a new folder with SRCLIST_OBJDIR)
endif
endif

# The program is found before it is run: one that make cannot start gets
# messages of make's own that name neither srclist nor a remedy. A name
# without a folder is looked for on the PATH, as the shell would (with ? for
# a blank, which wildcard matches), and run by that name.
srclist_has_folder := $(findstring /,$(SRCLIST))$(findstring \,$(SRCLIST))
ifneq ($(srclist_has_folder),)
srclist_program := $(abspath $(firstword $(wildcard $(SRCLIST) $(SRCLIST)$(SRCLIST_EXE))))
srclist_run = "$(call srclist_native,$(srclist_program))"
else
srclist_program := $(firstword $(foreach dir,. $(subst $(srclist_path_separator), ,$(subst $(srclist_blank),?,$(PATH))),$(wildcard \
  $(dir)/$(SRCLIST) $(dir)/$(SRCLIST)$(SRCLIST_EXE))))
srclist_run = $(SRCLIST)
endif
ifeq ($(srclist_program),)
ifeq ($(srclist_named),)
$(error srclist: srclist is neither beside srclist.mk (in $(subst $(srclist_blank),$(srclist_comma) ,$(wordlist 2,3,x $(srclist_places))) or $(lastword $(srclist_places))) nor on the PATH; install it there, or name it with SRCLIST=path/to/srclist)
else
$(error srclist: SRCLIST=$(SRCLIST) names no program$(if $(srclist_has_folder),, on the PATH); name srclist with SRCLIST=path/to/srclist)
endif
endif

# ---- The list ----
# Read from srclist's standard output, not a file that another make may be
# writing: one Windows path a line, CR LF ended, each line a word to make.
# srclist --for=make has refused any name that make or the shell would take
# for more than one file name (a blank, a quote, a control character, ...);
# it has said why on standard error, and make stops before compiling.
srclist_text := $(shell $(srclist_run) --for=make $(SRCLIST_PROJECT) -)
ifneq ($(.SHELLSTATUS),0)
ifneq ($(wildcard $(SRCLIST_PROJECT)),)
ifeq ($(findstring [Project tree],$(file <$(SRCLIST_PROJECT))),)
$(error srclist: $(SRCLIST_PROJECT) holds no [Project tree] line, so it is no pspad project, or not one saved with its tree; name the right file with SRCLIST_PROJECT)
endif
endif
$(error $(or $(srclist_program),$(SRCLIST)) could not list the sources of $(SRCLIST_PROJECT))
endif
# A drive's colon is all that srclist lets through of a full path, and only
# Windows has drives.
ifneq ($(OS),Windows_NT)
ifneq ($(findstring :,$(srclist_text)),)
$(error srclist: the entry '$(firstword $(foreach line,$(srclist_text),$(if $(findstring :,$(line)),$(line))))' of $(SRCLIST_PROJECT) names a drive, which this system has not; save the project with relative paths (pspad's project settings))
endif
endif
# cmd.exe takes the paths as they stand; for a Unix shell the backslashes become slashes.
SRCLIST_SOURCES := $(call srclist_unique,$(if $(SRCLIST_CMD_SHELL),$(srclist_text),$(subst \,/,$(srclist_text))),$(srclist_n))
srclist_slashed := $(subst \,/,$(SRCLIST_SOURCES))
srclist_missing := $(filter-out $(wildcard $(srclist_slashed)),$(srclist_slashed))
ifneq ($(srclist_missing),)
$(error srclist: the entry '$(firstword $(srclist_missing))' of $(SRCLIST_PROJECT) names no file; add the file, or take it out of the project's tree)
endif

SRCLIST_OBJECTS := $(patsubst %,$(SRCLIST_OBJDIR)/%.o,$(call srclist_name,$(SRCLIST_SOURCES)))

# The objects folder, marked as the fragment's by an empty compile.flags
# until the first compile command is known. make -n and make -q make nothing.
ifeq ($(srclist_looking),)
ifeq ($(wildcard $(SRCLIST_OBJDIR)/.),)
_ := $(shell $(call srclist_mkdir,$(SRCLIST_OBJDIR)))
endif
ifeq ($(wildcard $(srclist_flags)),)
$(file >$(srclist_flags),)
endif

# make links again when an object is newer than the image, not when one
# leaves the set: the response file is rewritten only when the set changes,
# and the link depends on it.
ifneq ($(SRCLIST_OBJECTS),$(file <$(SRCLIST_OBJECTS_FILE)))
$(call srclist_replace,$(SRCLIST_OBJECTS_FILE),$(SRCLIST_OBJECTS))
endif
endif

# ---- The compile command, compared on every make ----
# make compiles a source again when it is newer than its object, not when
# the command that compiles it has changed. compile.flags holds the command
# the objects were compiled with (empty before the first). The recipe below
# runs once every makefile has been read, so the flags count wherever they
# are set; flags set for one target (obj/x.c.o: CFLAGS += -g) are not
# compared. When the command has changed, it says so, removes the objects
# folder, and writes .compare-flags, a makefile: make then starts again,
# finds no objects and compiles every source, and the response file is phony
# for that make, so whatever links from it links again (file times cannot
# tell: make for Windows keeps them to the second). The same recipe writes
# the compilation database.
-include $(SRCLIST_OBJDIR)/.compare-flags
ifneq ($(filter $(SRCLIST_OBJDIR),$(srclist_relink)),)
.PHONY: $(SRCLIST_OBJECTS_FILE)
endif
$(SRCLIST_OBJDIR)/.compare-flags: srclist_dir := $(SRCLIST_OBJDIR)
$(SRCLIST_OBJDIR)/.compare-flags: srclist_project := $(SRCLIST_PROJECT)
$(SRCLIST_OBJDIR)/.compare-flags: srclist-force
	$(if $(wildcard $(srclist_dir)/compile.flags),$(call srclist_compare,$(file <$(srclist_dir)/compile.flags)))
	$(if $(SRCLIST_COMPILE_COMMANDS),$(srclist_write_database))

endif

srclist_sources.$(srclist_n) := $(SRCLIST_SOURCES)
srclist_objdir.$(srclist_n) := $(SRCLIST_OBJDIR)
srclist_includes := $(srclist_includes) $(srclist_n)

# Also after a clean in the same make ("make clean all"), or a change of flags.
$(SRCLIST_OBJECTS_FILE): srclist_objects := $(SRCLIST_OBJECTS)
$(SRCLIST_OBJECTS_FILE): srclist_dir := $(SRCLIST_OBJDIR)
$(SRCLIST_OBJECTS_FILE): | $(SRCLIST_OBJDIR)
	$(if $(srclist_looking),,$(call srclist_replace,$@,$(srclist_objects)))
	@$(call SRCLIST_RM,$(srclist_dir)/.compare-flags)
# After a clean in the same make; make -B leaves the record as it is.
$(srclist_flags): | $(SRCLIST_OBJDIR)
	$(if $(or $(srclist_looking),$(wildcard $@)),,$(file >$@,$(srclist_command)))

# ---- The rules ----
# The objects' folders, each made once, after the folder it is in, so that a
# parallel make never makes one twice.
srclist_parent = $(patsubst %/,%,$(dir $(1)))
srclist_up = $(if $(1),$(1) $(call srclist_up,$(filter-out $(SRCLIST_OBJDIR),$(sort $(call srclist_parent,$(1))))))
srclist_folders := $(sort $(SRCLIST_OBJDIR) $(call srclist_up,$(filter-out $(SRCLIST_OBJDIR),$(sort $(call \
  srclist_parent,$(SRCLIST_OBJECTS))))))
$(eval $(foreach folder,$(filter-out $(SRCLIST_OBJDIR),$(srclist_folders)),$(folder): | $(call \
  srclist_parent,$(folder))$(srclist_newline)))
$(srclist_folders):
	$(if $(V),,@)$(call srclist_mkdir,$@)

# One rule for each source. The compiler gets the path as the list gave it
# ($< would drop a leading ./), so that its messages name the file as the
# editor's tree does.
define srclist_rule
$(call srclist_object,$(1),$(SRCLIST_OBJDIR)): $(subst \,/,$(1)) $(srclist_flags) | $(call srclist_parent,$(call \
  srclist_object,$(1),$(SRCLIST_OBJDIR)))
	$$(call srclist_step,$(1))$$(call srclist_compile,$$@,$(1))

endef
$(eval $(foreach source,$(SRCLIST_SOURCES),$(call srclist_rule,$(source))))

# The sources themselves are made by nobody: an empty recipe spares make the
# search of its built-in rules for a way to make each (RCS, SCCS, yacc, ...),
# most of what a make of a large tree costs. Each once, for a source that
# two project files share.
srclist_made := $(call srclist_unique,$(subst \,/,$(SRCLIST_SOURCES)),made)
$(if $(srclist_made),$(eval $(srclist_made): ;))

# Headers, as the compiler found them: a changed header compiles its users
# again. Only the files there, each with an empty recipe, for the same reason.
srclist_depends := $(wildcard $(SRCLIST_OBJECTS:.o=.d))
$(srclist_depends): ;
-include $(srclist_depends)

# make -n and make -q start no second make. There the record asks, once
# every makefile has been read (a second expansion, in these makes alone, set
# last so that it touches no other rule of the fragment's), whether the
# command has changed: if so it is out of date, and so is every object,
# which depends on it.
ifneq ($(srclist_looking),)
.SECONDEXPANSION:
$(srclist_flags): $$(call srclist_out_of_date,$(SRCLIST_OBJDIR))
endif

.DEFAULT_GOAL := $(srclist_goal)
