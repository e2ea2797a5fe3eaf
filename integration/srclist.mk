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
#   1. srclist lists the tree's sources on its standard output, each once,
#      and refuses (srclist --for=make) any name that make or a shell could
#      take for more than one file name, the project file's own and the path
#      settings' included;
#   2. each source gets an object (obj/src/main.c.o for .\src\main.c), by
#      one compile rule a language ("The rules" below);
#   3. once every makefile is read, three files that hold a text are
#      compared with the text wanted ("Files that hold a text"): the record
#      of the compile command (a change compiles everything again, and says
#      so), the response file, and the compilation database if asked for;
#   4. the compiler's dependency files (-MMD -MP) are read as data, for the
#      headers ("Headers" at the end).

srclist_here := $(dir $(lastword $(MAKEFILE_LIST)))
srclist_goal := $(.DEFAULT_GOAL)

ifndef srclist_shared
srclist_shared := yes
# ---- What every include shares, defined once ----

# make's own variables that the fragment and its snippet read, defined (as
# nothing) where the user has not, so that make --warn-undefined-variables
# has nothing to say of them; V=1 shows the full commands.
srclist_goals := $(if $(filter undefined,$(origin MAKECMDGOALS)),,$(MAKECMDGOALS))
srclist_objdirs :=
CPPFLAGS ?=
CFLAGS ?=
TARGET_ARCH ?=
LDFLAGS ?=
LDLIBS ?=
V ?=
SRCLIST_COMPILE_COMMANDS ?=

# On Windows make runs recipes in sh.exe when it finds one on the PATH (MSYS,
# Git for Windows), else in cmd.exe, whose echo keeps the quotes.
srclist_windows := $(if $(filter environment%,$(origin OS)),$(filter Windows_NT,$(OS)))
SRCLIST_CMD_SHELL :=
SRCLIST_EXE :=
ifneq ($(srclist_windows),)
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
srclist_hash := \#
define srclist_newline


endef

# gcc's language for each extension srclist lists. gcc tells .s from .S only
# by letter case and knows no .asm: .c and .C are C, .S preprocessed
# assembler, and the rest (.s, and .asm in any letter case) plain assembler.
srclist_language = $(if $(filter .c .C,$(suffix $(1))),c,$(if $(filter .S,$(suffix $(1))),assembler-with-cpp,assembler))

# The command that compiles source $(2) to object $(1): the rules run it, and
# the compilation database holds it, so both say the same.
srclist_command = $(CC) $(CPPFLAGS) $(CFLAGS) $(TARGET_ARCH) -MMD -MP
srclist_compile = $(srclist_command) -x $(call srclist_language,$(2)) -c -o $(1) $(2)
# Each object is named by the whole source name, so that x.c and x.S in one
# folder make two: .\drivers\adc.c gives obj/drivers/adc.c.o. A source whose
# path names no place under obj/ as it stands (one that leaves the folder,
# ..\common\x.c, names a drive, C:\lib\x.c, or has an empty folder in it)
# has its object under obj/_..apart/, where no other path leads (no other
# holds ..), named so that two paths never make one name: _ is written _u,
# .. _p, : _c, an empty folder _e, a first / _r.
srclist_escape = _..apart/$(patsubst /%,_r/%,$(subst //,/_e/,$(subst //,/_e/,$(subst :,_c,$(subst ..,_p,$(subst \
  _,_u,$(patsubst ./%,%,$(1))))))))
# The object of source $(1), a path with slashes, in this include's folder.
srclist_object = $(srclist_obj)/$(if $(call srclist_is_apart,$(1)),$(call srclist_escape,$(1)),$(patsubst \
  $(srclist_dot)%,%,$(1))).o
# Without V=1, one short line a step ("  CC      ./src/main.c") in place of the command.
srclist_step = $(if $(V),,@$(if $(srclist_silent),,$(info $(srclist_blank) $(if $(filter \
  c,$(call srclist_language,$(1))),CC,AS)      $(1))))

# On Linux a symbolic link below the objects folder (unzipped, or checked
# out, with it) would have the compiler write where it points: a compile
# first removes the object or its dependency file when it is a link (the
# link goes, not what it points to: one that points nowhere, or to a file
# other than its own path names; none is in a folder this make makes), and,
# making something, stops when the object's folder $(1), in objects folder
# $(2), is reached through a link. Windows makes links only for those who
# may.
srclist_linked = $(filter-out $(patsubst $(abspath $(2))/%,$(realpath $(2))/%,$(abspath $(1))),$(realpath $(1)))
srclist_link_stop = $(if $(call srclist_linked,$(1),$(2)),$(error srclist: SRCLIST_OBJDIR $(2) reaches $(1) through \
  a symbolic link, which the build would write through; remove the folder, or name a new one with SRCLIST_OBJDIR))
srclist_links = $(strip $(foreach file,$(1),$(if $(realpath $(file)),$(if $(call srclist_linked,$(file),$(2)),$(file)),$(wildcard \
  $(file)))))
srclist_unlink = $(if $(or $(srclist_windows),$(srclist_new_folder)),,$$(if $$(srclist_looking),,$$(call srclist_link_stop,$$(@D),$(1)))$$(call \
  srclist_remove,$$(call srclist_links,$$@ $$(@:.o=.d),$(1))))
srclist_remove = $(if $(1),$(if $(V),,@)rm -f $(1))

# Nothing, when folder $(1) of an objects folder is to be made where its
# parent is: the objects folder itself, or a folder below it reached
# through no link.
srclist_unlinked_folder = $(foreach top,$(firstword $(foreach objdir,$(srclist_objdirs),$(if $(filter \
  $(objdir)/%,$(1)),$(objdir)))),$(if $(srclist_windows),,$(call srclist_link_stop,$(call srclist_parent,$(1)),$(top))))

# Each name once, in the order given, in linear time: a variable for each
# name marks it seen, in the set that $(2) names. Of what srclist --for=make
# lets through, only a drive's colon would end the variable's name.
srclist_unique = $(strip $(foreach name,$(1),$(if $(filter undefined,$(origin srclist_seen.$(2).$(subst \
  :,_c,$(subst _,_u,$(name))))),$(eval srclist_seen.$(2).$(subst :,_c,$(subst _,_u,$(name))) := 1)$(name))))

# Whether a file's text, as $(file <) gives it, differs from $(2). make 4.3
# keeps the newline that $(file >) writes after a text now and then (for
# some lengths of file), so a text with it is the same text. Nested $(if)s,
# not $(and): make 4.3's $(and) can lose a long first result while it
# expands the second.
srclist_differ = $(if $(1)$(2),$(if $(findstring $(1),$(2)),$(if $(findstring $(2),$(1)),,yes),yes))
srclist_stale = $(if $(call srclist_differ,$(1),$(2)),$(call srclist_differ,$(1),$(2)$(srclist_newline)))

# make -n and make -q look, and change nothing; make -s (and -q) print no steps.
srclist_looking := $(findstring n,$(firstword -$(MAKEFLAGS)))$(findstring q,$(firstword -$(MAKEFLAGS)))
srclist_silent := $(findstring s,$(firstword -$(MAKEFLAGS)))$(findstring q,$(firstword -$(MAKEFLAGS)))

# Writes $(2) to the file $(1) as a whole: to a name of this make's own
# first, then moved over $(1), so that another make reading $(1) at the same
# time (a build from the editor beside one in a terminal) reads the old text
# or the new, never a part. sh names this make by its process; cmd.exe has
# no such number, and two random ones stand in for it.
# The move replaces a link at $(1) (one that came with the folder), and
# the name of its own is removed first, so that neither is written through.
srclist_replace = $(shell $(call SRCLIST_RM,$(1).$(srclist_token)))$(file >$(1).$(srclist_token),$(2))$(shell $(if \
  $(SRCLIST_CMD_SHELL),move /y $(call srclist_native,$(1).$(srclist_token) $(1)) >nul,mv -f $(1).$(srclist_token) $(1)))
srclist_token = $(or $(srclist_token_made),$(eval srclist_token_made := $(shell $(if \
  $(SRCLIST_CMD_SHELL),echo %RANDOM%%RANDOM%,echo $$PPID)))$(srclist_token_made))
srclist_token_made :=

# A clean beside a build goal (make -j8 clean all) must not run while the
# build does; make 4.3 knows no .WAIT, so such a make runs one step at a time.
ifneq ($(and $(filter %clean,$(srclist_goals)),$(filter-out %clean,$(srclist_goals))),)
.NOTPARALLEL:
endif

# Each objects folder goes whole, and only one that holds compile.flags, the
# fragment's record of how its objects were compiled: a folder that the
# fragment did not make (SRCLIST_OBJDIR=src, say) is left as it is.
srclist-clean:
	$(foreach dir,$(wildcard $(srclist_objdirs)),$(if $(wildcard $(dir)/compile.flags),$(call \
	  srclist_rmdir,$(dir)),@$(info srclist: $(dir) holds no compile.flags, so srclist.mk did not make it; \
	  left as it is))$(srclist_newline))
.PHONY: srclist-clean

# ---- Files that hold a text, written when the text changes ----
# The record of the compile command (compile.flags), the response file and
# the compilation database each hold a text that make knows only once every
# makefile is read (the flags may be set after the include, or on the
# command line). make expands the prerequisites of every rule a second time
# then, before it makes anything (.SECONDEXPANSION): srclist_if_stale, a
# prerequisite of .PHONY, names such a file there when its text is not the
# one wanted, and a phony file is made again, and so is every file made
# from it, whatever the file times say. Its recipe writes the text. So make
# -n shows it, make -q says so, make -t leaves it to the next make, and a
# file whose text stands is left alone. One such question a file: $(1) its
# name, $(2) the text wanted, given by name (a variable).
.SECONDEXPANSION:
# What an object whose dependency file cannot be read as data depends on,
# so that it compiles again (see "Headers" below).
.PHONY: srclist-gone
srclist-gone: ;
srclist_if_stale = $(if $(call srclist_stale,$(file <$(1)),$($(2))),$(1))

# The compile command the record holds: the one every makefile gives, taken
# once they are all read, in no target's context, so that flags set for one
# target (which make hands on to its prerequisites, the record among them)
# are never taken for a change of the command.
srclist_wanted :=
srclist_take_command = $(eval srclist_wanted := $(value srclist_command))
.PHONY: $$(srclist_take_command)

# Two makes of one objects folder at once, with different commands, would
# each compile over the other's objects. So a make asks whether the record
# of folder $(1) still holds its command: srclist_still as make expands each
# compile's recipe, and the response file's before compile.done vouches; on
# a Unix shell srclist_still_after too, once the object is written (cmd.exe
# has no way to compare a text). The one that finds another command empties
# the record, so that no make vouches for the mix and the next compiles
# everything again, and stops. What a compile's recipe holds for them
# (srclist_asks, srclist_asks_after) is nothing under make -n and -q.
srclist_other_make = srclist: another make wrote another compile command to $(1)/compile.flags while this one \
  compiled; make again once it has finished
srclist_still = $(if $(call srclist_stale,$(file <$(1)/compile.flags),$(srclist_wanted)),$(call \
  srclist_replace,$(1)/compile.flags,)$(error $(call srclist_other_make,$(1))))
srclist_asks = $(if $(srclist_looking),,$$(call srclist_still,$(1)))
srclist_asks_after = $(if $(or $(SRCLIST_CMD_SHELL),$(srclist_looking)),,$$(call srclist_still_after,$(1)))
srclist_still_after = @{ IFS= read -r srclist_had \
  <$(1)/compile.flags; } 2>/dev/null; [ "$$srclist_had" = '$(subst ','\'',$(srclist_wanted))' ] || { echo \
  '$(call srclist_other_make,$(1))' >&2; : >$(1)/compile.flags.$$$$ && mv -f $(1)/compile.flags.$$$$ \
  $(1)/compile.flags; exit 1; }

# Whether the objects of folder $(1) were compiled otherwise than with this
# make's compile command. compile.flags holds the command they are compiled
# with, written before the first of them compiles; compile.done the same
# once the last has, so that a make cut short in between leaves no record
# that vouches for objects it did not compile.
srclist_command_stale = $(or $(call srclist_stale,$(file <$(1)/compile.flags),$(srclist_wanted)),$(call \
  srclist_stale,$(file <$(1)/compile.done),$(srclist_wanted)))

srclist_includes :=

# Settings that the fragment cannot honour are named once every makefile is
# read (a second expansion of .PHONY's, which makes nothing): one of its
# names misspelt (SRCLIST_OBJ_DIR), and one set after the include that has
# used it already.
srclist_names := SRCLIST SRCLIST_PROJECT SRCLIST_OBJDIR SRCLIST_COMPILE_COMMANDS SRCLIST_HOME SRCLIST_SOURCES \
  SRCLIST_OBJECTS SRCLIST_OBJECTS_FILE SRCLIST_EXE SRCLIST_RM SRCLIST_CMD_SHELL
srclist_settings_named = $(foreach name,$(filter-out $(srclist_names),$(filter SRCLIST_%,$(.VARIABLES))),$(warning \
  srclist: $(name) is no setting of srclist.mk, and nothing reads it; its settings are SRCLIST, SRCLIST_PROJECT, \
  SRCLIST_OBJDIR and SRCLIST_COMPILE_COMMANDS))$(foreach n,$(srclist_includes),$(foreach name,SRCLIST_PROJECT \
  SRCLIST_OBJDIR,$(if $(filter-out $(srclist_$(name).$(n)),$(value $(name))),$(if $(filter $(n),$(lastword \
  $(srclist_includes))),$(warning srclist: $(name) is set after the include of srclist.mk that used \
  '$(srclist_$(name).$(n))'; set it before the include)))))$(if $(and $(SRCLIST_COMPILE_COMMANDS),$(if \
  $(srclist_database_rule),,yes)),$(warning srclist: SRCLIST_COMPILE_COMMANDS is set after the include of \
  srclist.mk; set it before the include))
.PHONY: $$(srclist_settings_named)
# ---- The compilation database, when SRCLIST_COMPILE_COMMANDS names it ----
# For each source of every include, the folder make runs in, the source, and
# the very command its rule runs, as one command line ("command"): the tools
# split it as the shell that runs the recipe does, so that quoting in the
# flags (-DVERSION=\"1.0\") means to them what it means to the compiler.
# A file that holds a text (above): its text is known once every makefile is
# read, and it is written only when that text changes, by the recipe below,
# which every include's response file waits for.
srclist_json = $(subst $(srclist_tab),\t,$(subst ",\",$(subst \,\\,$(1))))
# Each source with its object, as one word (source|object), in tree order:
# a function called for each source would cost more than all the rest. No
# name that srclist --for=make takes holds a | (or a quote, or a tab).
srclist_pairs = $(join $(addsuffix |,$(call srclist_json,$(srclist_sources.$(1)))),$(srclist_objects.$(1)))
srclist_entries = $(call srclist_entries_of,$(call srclist_json,$(CURDIR)),$(call srclist_json,$(srclist_wanted)))
srclist_entries_of = $(foreach n,$(srclist_includes),$(foreach pair,$(call srclist_pairs,$(n)),{"directory": "$(1)", \
  "file": "$(firstword $(subst |, ,$(pair)))", "command": "$(2) -x $(if $(filter %.c.o %.C.o,$(pair)),c,$(if \
  $(filter %.S.o,$(pair)),assembler-with-cpp,assembler)) -c -o $(lastword $(subst |, ,$(pair))) $(firstword $(subst \
  |, ,$(pair)))"}))
# Entries are joined by a blank; only between two of them does "} {"directory" stand.
srclist_database = [$(srclist_newline)$(subst "} {"directory","}$(srclist_comma)$(srclist_newline){"directory",$(srclist_entries))$(srclist_newline)]
srclist_database_rule :=
# Written when the folder make runs in and the compile command can be
# written as UTF-8 JSON (a tab in the flags is written \t); else a warning
# that says which cannot, and no database.
srclist_database_trouble = $(if $(call srclist_utf8,$(CURDIR)),$(if $(call srclist_utf8,$(subst \
  $(srclist_tab), ,$(srclist_wanted))),,the compile command, $(srclist_wanted), holds a control character or \
  $(if $(SRCLIST_EXE),a byte outside ASCII,what is not UTF-8 text), which the database cannot hold; take it out of \
  the flags),the folder make runs in, $(CURDIR), $(if $(SRCLIST_EXE),is in the ANSI code page to make,is not UTF-8 \
  text), and the database is UTF-8; build from a folder whose path is ASCII)
define srclist_database_recipe
$(if $(srclist_looking),,$(if $(srclist_database_trouble),$(warning srclist: no compilation database: \
  $(srclist_database_trouble))$(shell $(call SRCLIST_RM,$@)),$(file >$@,$(srclist_database))))
endef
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
# A name from a folder (a project file's, a link's) as a message shows it:
# whole when it is printable ASCII, else so that no byte of it reaches the
# terminal as a control sequence.
srclist_shown = $(if $(call srclist_unprintable,$(1)),(a name with control characters or bytes outside \
  ASCII),$(1))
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
# Paths as a Windows user types them (obj\boot) are make's (obj/boot) on
# every system: on Linux a backslash is no folder's end, and gcc's response
# files take it for an escape.
srclist_obj := $(subst \,/,$(SRCLIST_OBJDIR))
SRCLIST_PROJECT ?= $(wildcard *.ppr)
SRCLIST_OBJECTS_FILE := $(srclist_obj)/objects.rsp
srclist_flags := $(srclist_obj)/compile.flags

# The objects folder is the fragment's alone: make clean removes it whole.
ifneq ($(words $(SRCLIST_OBJDIR)),1)
$(error srclist: SRCLIST_OBJDIR '$(call srclist_shown,$(SRCLIST_OBJDIR))' $(if $(SRCLIST_OBJDIR),has a blank,is empty), which make cannot take; name a folder without one (obj, say))
endif
ifneq ($(filter $(srclist_obj),$(srclist_objdirs)),)
$(error srclist: SRCLIST_OBJDIR $(SRCLIST_OBJDIR) is taken by an earlier include of srclist.mk; give each project file a folder of its own)
endif
srclist_objdirs := $(srclist_objdirs) $(srclist_obj)
srclist_n := $(words $(srclist_objdirs))

# Cleaning needs no list, nor a project file, nor srclist.
ifeq ($(and $(srclist_goals),$(if $(filter-out %clean,$(srclist_goals)),,yes)),)

ifeq ($(words $(SRCLIST_PROJECT)),0)
$(error srclist: no project file (*.ppr) in $(CURDIR); name one with SRCLIST_PROJECT)
else ifneq ($(words $(SRCLIST_PROJECT)),1)
# make splits a name at its blanks: "my board.ppr" is two words, no file each.
ifneq ($(filter-out $(wildcard $(SRCLIST_PROJECT)),$(SRCLIST_PROJECT)),)
$(error srclist: the project file '$(call srclist_shown,$(SRCLIST_PROJECT))' has a blank in its name or folder, which make cannot take; rename it (my_board.ppr, say))
endif
$(error srclist: several project files in $(CURDIR) ($(call srclist_shown,$(SRCLIST_PROJECT))); name one with SRCLIST_PROJECT)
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
# writing: one Windows path a line, CR LF ended, each line a word to make,
# each source once. srclist --for=make has refused any name that make or the
# shell would take for more than one file name (a blank, a quote, a control
# character, ...), a project file whose name they could not take either, a
# drive on a system without drives, and a file that is no project or ends
# inside its tree; it has said why on standard error, and make stops before
# compiling.
# The project file's name reaches srclist quoted, whatever it holds, and
# srclist judges it as it judges the entries.
# So do the path settings, which srclist judges the same way first.
srclist_quoted = $(if $(SRCLIST_CMD_SHELL),"$(1)",'$(subst ','\'',$(1))')
srclist_passed := $(SRCLIST_PROJECT) $(SRCLIST_OBJDIR) $(SRCLIST_COMPILE_COMMANDS)
ifneq ($(and $(SRCLIST_CMD_SHELL),$(or $(findstring ",$(srclist_passed)),$(findstring %,$(srclist_passed)))),)
$(error srclist: SRCLIST_PROJECT, SRCLIST_OBJDIR or SRCLIST_COMPILE_COMMANDS holds a quote or a %, which cmd.exe cannot be given whole; name another path)
endif
srclist_text := $(shell $(srclist_run) --for=make $(call srclist_quoted,--setting=SRCLIST_OBJDIR=$(SRCLIST_OBJDIR)) \
  $(if $(SRCLIST_COMPILE_COMMANDS),$(call srclist_quoted,--setting=SRCLIST_COMPILE_COMMANDS=$(SRCLIST_COMPILE_COMMANDS))) \
  $(call srclist_quoted,$(SRCLIST_PROJECT)) -)
ifneq ($(.SHELLSTATUS),0)
$(error $(or $(srclist_program),$(SRCLIST)) could not list the sources of $(SRCLIST_PROJECT))
endif

# A folder that is there, holds files, and holds no compile.flags was not
# made by the fragment (src, ., the project's own folder, build.bat's obj\
# before it kept a record): its objects would be trusted and its files lost to
# make clean.
ifeq ($(wildcard $(srclist_flags)),)
ifneq ($(wildcard $(srclist_obj)/* $(srclist_obj)/.[!.]*),)
$(error srclist: SRCLIST_OBJDIR $(SRCLIST_OBJDIR) holds files but no compile.flags, so srclist.mk did not make it, and make clean would remove it whole; remove it if it holds only objects, or name a new folder with SRCLIST_OBJDIR)
endif
endif

# cmd.exe takes the paths as they stand; for a Unix shell the backslashes become slashes.
SRCLIST_SOURCES := $(if $(SRCLIST_CMD_SHELL),$(srclist_text),$(subst \,/,$(srclist_text)))
srclist_slashed := $(subst \,/,$(SRCLIST_SOURCES))
# Each name once, so they are all there when wildcard finds as many (filter-out
# of two long lists would take the square of their length).
ifneq ($(words $(wildcard $(srclist_slashed))),$(words $(srclist_slashed)))
$(error srclist: the entry '$(firstword $(foreach source,$(srclist_slashed),$(if $(wildcard $(source)),,$(source))))' of $(SRCLIST_PROJECT) names no file; add the file, or take it out of the project's tree)
endif

# Sources whose objects are named by their paths as they stand (plain), and
# the rest (apart; see srclist_escape).
srclist_dot := $(if $(filter ./%,$(firstword $(srclist_slashed))),./)
srclist_is_apart = $(or $(findstring ..,$(1)),$(findstring :,$(1)),$(findstring //,$(1)),$(if \
  $(srclist_dot),$(filter-out ./%,$(1))))
ifeq ($(call srclist_is_apart,$(srclist_slashed)),)
srclist_plain := $(srclist_slashed)
srclist_apart :=
else
srclist_plain := $(foreach source,$(srclist_slashed),$(if $(call srclist_is_apart,$(source)),,$(source)))
srclist_apart := $(foreach source,$(srclist_slashed),$(if $(call srclist_is_apart,$(source)),$(source)))
endif
ifeq ($(srclist_apart),)
SRCLIST_OBJECTS := $(patsubst $(srclist_dot)%,$(srclist_obj)/%.o,$(srclist_slashed))
else
SRCLIST_OBJECTS := $(foreach source,$(srclist_slashed),$(call srclist_object,$(source)))
endif

# The objects folder, marked as the fragment's by an empty compile.flags
# until the first compile command is known. make -n and make -q make nothing.
# One that this make makes holds no link (srclist_unlink).
srclist_new_folder := $(if $(wildcard $(srclist_obj)/.),,yes)
ifeq ($(srclist_looking),)
ifneq ($(srclist_new_folder),)
_ := $(shell $(call srclist_mkdir,$(srclist_obj)))
endif
ifeq ($(wildcard $(srclist_flags)),)
$(file >$(srclist_flags),)
endif
endif

srclist_SRCLIST_PROJECT.$(srclist_n) := $(value SRCLIST_PROJECT)
srclist_SRCLIST_OBJDIR.$(srclist_n) := $(value SRCLIST_OBJDIR)
srclist_sources.$(srclist_n) := $(SRCLIST_SOURCES)
srclist_objdir.$(srclist_n) := $(srclist_obj)
srclist_objects.$(srclist_n) := $(SRCLIST_OBJECTS)
srclist_includes := $(srclist_includes) $(srclist_n)

# ---- The compile command, the response file and the database ----
# make compiles a source again when it is newer than its object, not when
# the command that compiles it has changed. Every object depends on
# compile.flags, which is stale (see "Files that hold a text") when it
# does not hold this make's compile command: then every source is compiled
# again, and make says so. Flags set for one target (obj/x.c.o: CFLAGS += -g)
# are not compared. The response file names the objects, and is stale when
# it names others, or when the command changed: then whatever links from
# it links again, however soon after the last link (make for Windows keeps
# file times to the second). Its recipe runs once every object is made, and
# whenever one is newer: it asks whether the record still holds this make's
# command (another make's may have come in meanwhile), writes the names,
# and compile.done, which then vouches for the objects.
.PHONY: $$(if $$(call srclist_command_stale,$(srclist_obj)),$(srclist_flags) $(SRCLIST_OBJECTS_FILE),$$(call \
  srclist_if_stale,$(SRCLIST_OBJECTS_FILE),srclist_objects.$(srclist_n)))
$(srclist_flags): srclist_project := $(SRCLIST_PROJECT)
$(srclist_flags): srclist_dir := $(srclist_obj)
$(srclist_flags): | $(srclist_obj)
	$(if $(srclist_silent),,$(if $(file <$@),$(if $(call srclist_stale,$(file <$@),$(srclist_wanted)),$(info \
	  srclist: the compile command changed; compiling every source of $(srclist_project) again)$(if $(V),$(info \
	  $(srclist_blank) was: $(file <$@))$(info $(srclist_blank) now: $(srclist_wanted))))))
	$(if $(srclist_looking),,$(if $(call srclist_command_stale,$(srclist_dir)),$(call \
	  srclist_replace,$(srclist_dir)/compile.done,)$(call srclist_replace,$@,$(srclist_wanted))))
$(SRCLIST_OBJECTS_FILE): srclist_dir := $(srclist_obj)
$(SRCLIST_OBJECTS_FILE): srclist_n := $(srclist_n)
$(SRCLIST_OBJECTS_FILE): $(SRCLIST_OBJECTS) | $(srclist_obj) $$(srclist_database_rule)
	$(if $(srclist_looking),,$(call srclist_still,$(srclist_dir))$(call \
	  srclist_replace,$@,$(srclist_objects.$(srclist_n)))$(if $(call srclist_stale,$(file \
	  <$(srclist_dir)/compile.done),$(srclist_wanted)),$(call srclist_replace,$(srclist_dir)/compile.done,$(srclist_wanted))))

# The compilation database, made as each include's response file is, once.
ifneq ($(SRCLIST_COMPILE_COMMANDS)$(srclist_database_rule),)
ifeq ($(srclist_database_rule),)
srclist_database_rule := $(subst \,/,$(SRCLIST_COMPILE_COMMANDS))
ifeq ($(wildcard $(dir $(srclist_database_rule)).),)
$(error srclist: SRCLIST_COMPILE_COMMANDS names $(SRCLIST_COMPILE_COMMANDS), in a folder that is not there; make the folder $(dir $(srclist_database_rule)), or name another)
endif
.PHONY: $$(call srclist_if_stale,$(srclist_database_rule),srclist_database)
$(srclist_database_rule):
	$(srclist_database_recipe)
endif
endif

# ---- The rules ----
# The objects' folders, each made once, after the folder it is in, so that a
# parallel make never makes one twice; under make -t too, which would make
# each a file.
srclist_parent = $(patsubst %/,%,$(dir $(1)))
srclist_up = $(if $(1),$(1) $(call srclist_up,$(filter-out $(srclist_obj),$(sort $(call srclist_parent,$(1))))))
srclist_folders := $(sort $(srclist_obj) $(call srclist_up,$(filter-out $(srclist_obj),$(sort $(call \
  srclist_parent,$(SRCLIST_OBJECTS))))))
$(eval $(foreach folder,$(filter-out $(srclist_obj),$(srclist_folders)),$(folder): | $(call \
  srclist_parent,$(folder))$(srclist_newline)))
$(srclist_folders):
	+$(if $(srclist_looking),,$(call srclist_unlinked_folder,$@)$(if $(V),,@)$(call srclist_mkdir,$@))
# Every object waits for every folder, through one name (each its own
# folder would be a second expansion an object).
.PHONY: srclist-folders.$(srclist_n)
srclist-folders.$(srclist_n): | $(srclist_folders)

# The compile rules. The compiler gets the path as the list gave it ($<
# would drop a leading ./), so that its messages name the file as the
# editor's tree does. Objects named by their source's path as it stands
# (obj/src/main.c.o for ./src/main.c) take one rule a language, which make
# reads at once, and whose recipe names the language and the step as they
# stand (a function called for each object costs a make of a large tree
# more than all the rest); a source whose object is named otherwise (one
# that leaves the folder, names a drive, or has an empty folder in its
# path) gets a rule of its own.
# The rule for the plain sources $(1) of language $(2), shown as step $(3);
# the source, as the list names it, is the object's stem.
srclist_stem_source := $(if $(SRCLIST_CMD_SHELL),$$(subst /,\,$(srclist_dot)$$*),$(srclist_dot)$$*)
define srclist_plain_rule
$(patsubst $(srclist_dot)%,$(srclist_obj)/%.o,$(1)): $(srclist_obj)/%.o: % $(srclist_flags) | srclist-folders.$(srclist_n)
	$(call srclist_asks,$(srclist_obj))$(call srclist_unlink,$(srclist_obj))
	$$(if $$(V),,@$$(if $$(srclist_silent),,$$(info $$(srclist_blank) $(3)      $(srclist_stem_source))))$$(srclist_command) \
	  -x $(2) -c -o $$@ $(srclist_stem_source)
	$(call srclist_asks_after,$(srclist_obj))

endef
srclist_c := $(filter %.c %.C,$(srclist_plain))
srclist_cpp := $(filter %.S,$(srclist_plain))
srclist_as := $(filter-out %.c %.C %.S,$(srclist_plain))
$(eval $(if $(srclist_c),$(call srclist_plain_rule,$(srclist_c),c,CC))$(if $(srclist_cpp),$(call \
  srclist_plain_rule,$(srclist_cpp),assembler-with-cpp,AS))$(if $(srclist_as),$(call \
  srclist_plain_rule,$(srclist_as),assembler,AS)))
define srclist_rule
$(call srclist_object,$(1)): $(1) $(srclist_flags) | srclist-folders.$(srclist_n)
	$(call srclist_asks,$(srclist_obj))$(call srclist_unlink,$(srclist_obj))
	$$(call srclist_step,$(call srclist_native,$(1)))$$(call srclist_compile,$$@,$(call srclist_native,$(1)))
	$(call srclist_asks_after,$(srclist_obj))

endef
$(eval $(foreach source,$(srclist_apart),$(call srclist_rule,$(source))))

# The sources themselves are made by nobody: an empty recipe spares make the
# search of its built-in rules for a way to make each (RCS, SCCS, yacc, ...),
# most of what a make of a large tree costs. Each once, for a source that
# two project files share.
srclist_made := $(call srclist_unique,$(subst \,/,$(SRCLIST_SOURCES)),made)
$(if $(srclist_made),$(eval $(srclist_made): ;))

# Headers, as the compiler found them: a changed header compiles its users
# again. The compiler's dependency files are read as data, never included as
# makefiles: what lies in the objects folder may have come from elsewhere (a
# zip, a repository), and a makefile runs what it holds. Of each, the names
# but its targets and line breaks become one rule for its object, and every
# name one rule without a recipe, as -MP gives, so that a header that is gone
# compiles its users again. A file that holds more than gcc writes there (a
# $, ;, =, %, #, a : inside a name, a line ending in \) gives no rule, and
# its object is compiled again, which writes the file anew.
srclist_depends := $(wildcard $(SRCLIST_OBJECTS:.o=.d))
srclist_depend_rules = $(foreach file,$(1),$(file:.d=.o): $(filter-out %: \,$(file <$(file)))$(srclist_newline))
srclist_unsafe = $(or $(findstring $$,$(1)),$(findstring ;,$(1)),$(findstring =,$(1)),$(findstring %,$(1)),$(findstring \
  $(srclist_hash),$(subst \$(srclist_hash),,$(1))),$(findstring \$(srclist_newline),$(1)),$(findstring :,$(subst \
  .o: , ,$(if $(SRCLIST_EXE),$(subst :/,/,$(subst :\,\,$(1))),$(1)))))
srclist_special := $(foreach letter,A B C D E F G H I J K L M N O P Q R S T U V W X Y Z,.$(letter)%)
# The rules of all the files $(2), read as $(1); one by one, each read once,
# only when one of them holds what gcc does not write.
srclist_depend = $(if $(call srclist_unsafe,$(1)),$(foreach file,$(2),$(call srclist_depend_one,$(call \
  srclist_depend_rules,$(file)),$(file:.d=.o))),$(1))
srclist_depend_one = $(if $(call srclist_unsafe,$(1)),$(2): srclist-gone$(srclist_newline),$(1))
srclist_depend_text := $(call srclist_depend,$(call srclist_depend_rules,$(srclist_depends)),$(srclist_depends))
$(eval $(srclist_depend_text))
srclist_headers := $(filter-out %.o: srclist-gone $(srclist_special),$(sort $(srclist_depend_text)))
$(if $(srclist_headers),$(eval $(srclist_headers) :))

else
SRCLIST_SOURCES :=
SRCLIST_OBJECTS :=
endif

.DEFAULT_GOAL := $(srclist_goal)
