# srclist.mk: the C and assembler sources of a pspad project tree, compiled by
# make. GNU make 4.3, on Linux or Windows (cmd.exe or a Unix shell).
#
#   CFLAGS = -O2                     # before the include or after it
#   include path/to/srclist.mk
#   app$(SRCLIST_EXE): $(SRCLIST_OBJECTS) $(SRCLIST_OBJECTS_FILE)
#   	$(CC) $(LDFLAGS) -o $@ @$(SRCLIST_OBJECTS_FILE) $(LDLIBS)
#
# Inputs: SRCLIST (default: srclist installed beside this file, else srclist on
# the PATH), SRCLIST_PROJECT (default: the one .ppr in the folder make runs
# in), SRCLIST_OBJDIR (default obj), and the compile's CC, CPPFLAGS, CFLAGS and
# TARGET_ARCH, read when the rules run. V=1 shows the full commands.
# Outputs: SRCLIST_SOURCES (in tree order, each once), SRCLIST_OBJECTS,
# SRCLIST_OBJECTS_FILE (a response file naming the objects, rewritten only when
# the set changes), a rule for each object, and srclist-clean, which removes
# every SRCLIST_OBJDIR without running srclist. For recipes of your own:
# SRCLIST_CMD_SHELL ("yes" when they run in cmd.exe), SRCLIST_EXE (".exe" on
# Windows) and $(call SRCLIST_RM,FILES), which deletes those that exist.
# Every make leaves the compilation database SRCLIST_OBJDIR/compile_commands.json,
# and a copy of it (of every include's sources) at SRCLIST_COMPILE_COMMANDS if set.
#
# srclist runs on every make: a source added to the tree is compiled and linked
# by the next make, one taken out is no longer linked. Include this file once
# for each project file, each time with its own SRCLIST_PROJECT and
# SRCLIST_OBJDIR, and copy the outputs you need before the next include.

srclist_here := $(dir $(lastword $(MAKEFILE_LIST)))
srclist_goal := $(.DEFAULT_GOAL)

ifndef srclist_objdirs
# What every include shares, defined once.

# On Windows, make runs recipes in sh.exe when it finds one on the PATH (MSYS,
# Git for Windows), else in cmd.exe; that decides how paths are written and
# files removed. cmd.exe's echo keeps the quotes.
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
# cmd.exe's mkdir makes the parents itself; neither fails on a folder that is there (make -B).
srclist_mkdir = $(if $(SRCLIST_CMD_SHELL),if not exist $(call srclist_native,$(1)) mkdir,mkdir -p) \
  $(call srclist_native,$(1))
srclist_rmdir = $(if $(SRCLIST_CMD_SHELL),rmdir /s /q,rm -rf) $(call srclist_native,$(1))

srclist_empty :=
srclist_blank := $(srclist_empty) $(srclist_empty)
srclist_tab := $(srclist_empty)	$(srclist_empty)
define srclist_newline


endef
# Each name once, in the order given, in linear time: a variable a name marks
# it seen, in the set that $(2) names. The name is spelt so that no character
# of a path ends the variable's name.
srclist_key = $(subst =,_e,$(subst :,_c,$(subst \#,_h,$(subst $$,_d,$(subst _,_u,$(1))))))
srclist_unique = $(strip $(foreach name,$(1),$(if $(srclist_seen.$(2).$(call srclist_key,$(name))),,$(eval \
  srclist_seen.$(2).$(call srclist_key,$(name)) := 1)$(name))))

# The names that hold a text (a pattern of filter takes one % alone).
srclist_holding = $(strip $(foreach name,$(2),$(if $(findstring $(1),$(name)),$(name))))

# gcc tells .s from .S only by letter case and knows no .asm: .c and .C are C,
# .S is preprocessed assembler, .s and .asm in any letter case plain assembler.
srclist_c_names := %.c %.C
srclist_cpp_names := %.S
srclist_c = $(filter $(srclist_c_names),$(1))
srclist_cpp = $(filter $(srclist_cpp_names),$(1))
srclist_asm = $(filter-out $(srclist_c_names) $(srclist_cpp_names),$(1))
srclist_indent := $(subst x,,x  x)
srclist_say = $$(if $$(V),,$$(info $$(srclist_indent)$(1)))
srclist_command = $(CC) $(CPPFLAGS) $(CFLAGS) $(TARGET_ARCH) -MMD -MP
# Two texts that hold each other are the same.
srclist_differ = $(if $(and $(findstring $(strip $(1)),$(strip $(2))),$(findstring $(strip $(2)),$(strip $(1)))),,yes)

# make -n and make -q look, and change nothing.
srclist_looking := $(findstring n,$(firstword -$(MAKEFLAGS)))$(findstring q,$(firstword -$(MAKEFLAGS)))

# A clean beside a build goal (make -j8 clean all) must not run while the
# build does; make 4.3 knows no .WAIT, so such a make runs one step at a time.
ifneq ($(and $(filter %clean,$(MAKECMDGOALS)),$(filter-out %clean,$(MAKECMDGOALS))),)
.NOTPARALLEL:
endif

srclist-clean:
	$(foreach dir,$(wildcard $(srclist_objdirs)),$(call srclist_rmdir,$(dir))$(srclist_newline))

# A command that does nothing: make looks again at a file only after a recipe
# that ran one.
srclist_nothing = $(if $(SRCLIST_CMD_SHELL),rem,:)
# The objects folders whose flags have changed, after a restart.
srclist_relink :=

# The compilation database (compile_commands.json) that clangd, clang-tidy
# and cppcheck read: for each source of the includes $(2), the very command
# its rule runs, as a list of words. Written to $(1) when the flags are
# known, and only when it would change, so that the tools watching it are
# not woken for nothing. $(file) writes it, whichever shell runs the recipes.
srclist_json = $(subst ",\",$(subst \,\\,$(1)))
srclist_json_words = $(subst $(srclist_blank),$(srclist_comma),$(foreach word,$(1),"$(call srclist_json,$(word))"))
# Built a list at a time, not an entry at a time, which costs a sixth as
# much: each entry is one word (no entry holds a blank), joined from a word of
# each list.
srclist_languages = $(call srclist_each,%.s %.asm %.asM %.aSm %.aSM %.Asm %.AsM %.ASm %.ASM,assembler,$(call \
  srclist_each,$(srclist_cpp_names),assembler-with-cpp,$(call srclist_each,$(srclist_c_names),c,$(1))))
# The words of $(3) that match a pattern of $(1) become $(2), a pattern at a time.
srclist_each = $(if $(1),$(call srclist_each,$(wordlist 2,$(words $(1)),$(1)),$(2),$(patsubst $(firstword $(1)),$(2),$(3))),$(3))
srclist_entries = $(join $(join $(join $(addprefix {"directory":"$(call srclist_json,$(CURDIR))"$(srclist_comma)"file":",$(addsuffix \
  "$(srclist_comma)"arguments":[$(3)$(srclist_comma)"-x"$(srclist_comma)",$(1))),$(addsuffix \
  "$(srclist_comma)"-c"$(srclist_comma)"-o"$(srclist_comma)",$(call srclist_languages,$(srclist_sources.$(4))))),$(addsuffix \
  "$(srclist_comma)",$(2))),$(addsuffix "]},$(1)))
srclist_database = [$(srclist_newline)$(subst $(srclist_blank),$(srclist_comma)$(srclist_newline),$(strip $(foreach \
  n,$(1),$(call srclist_entries,$(call srclist_json,$(srclist_sources.$(n))),$(call \
  srclist_json,$(srclist_objects.$(n))),$(call srclist_json_words,$(srclist_command)),$(n)))))$(srclist_newline)]
srclist_write_database = $(call srclist_write_changed,$(1),$(call srclist_database,$(2)))
# Made again only when what it is made from has changed, which costs less
# than making it: the set of sources (the response file rewritten), or the
# key, which holds the rest, or a file gone.
srclist_database_key = $(CURDIR) $(srclist_command) -> $(SRCLIST_COMPILE_COMMANDS)
srclist_database_stale = $(or $(srclist_set_changed.$(2)),$(call srclist_differ,$(file \
  <$(1)/compile_commands.key),$(srclist_database_key)),$(if $(wildcard $(1)/compile_commands.json),,yes),$(if \
  $(SRCLIST_COMPILE_COMMANDS),$(if $(wildcard $(SRCLIST_COMPILE_COMMANDS)),,yes)))
# Compared without the blanks around them: make 4.3 keeps the last line end
# of what $(file <) read when the read is a function's argument.
srclist_write_changed = $(if $(call srclist_differ,$(file <$(1)),$(2)),$(file >$(1),$(2)))
srclist_comma := ,
# The includes so far, and their sources and objects folders.
srclist_includes :=

srclist-force:
# A failed step leaves no half-made file behind for the next make to trust.
.DELETE_ON_ERROR:
.PHONY: srclist-clean srclist-force
endif

# The installed layout (bin/ beside share/), then the release zip's (srclist.exe at its top).
srclist_beside := $(srclist_here)../../bin/srclist $(srclist_here)../../bin/srclist.exe $(srclist_here)../../srclist.exe
ifeq ($(origin SRCLIST),undefined)
SRCLIST := $(firstword $(wildcard $(srclist_beside)) srclist)
srclist_named :=
else
srclist_named := yes
endif
SRCLIST_OBJDIR ?= obj
SRCLIST_PROJECT ?= $(wildcard *.ppr)
SRCLIST_OBJECTS_FILE := $(SRCLIST_OBJDIR)/objects.rsp
srclist_list := $(SRCLIST_OBJDIR)/sources.lst
srclist_flags := $(SRCLIST_OBJDIR)/compile.flags

ifneq ($(filter $(SRCLIST_OBJDIR),$(srclist_objdirs)),)
$(error srclist: SRCLIST_OBJDIR $(SRCLIST_OBJDIR) is taken by an earlier include of srclist.mk; give each project file a folder of its own)
endif
srclist_objdirs := $(srclist_objdirs) $(SRCLIST_OBJDIR)
srclist_n := $(words $(srclist_objdirs))

# Cleaning needs no list, nor a project file.
ifeq ($(and $(MAKECMDGOALS),$(if $(filter-out %clean,$(MAKECMDGOALS)),,yes)),)

ifeq ($(words $(SRCLIST_PROJECT)),0)
$(error srclist: no project file (*.ppr) in $(CURDIR); name one with SRCLIST_PROJECT)
else ifneq ($(words $(SRCLIST_PROJECT)),1)
$(error srclist: several project files in $(CURDIR) ($(SRCLIST_PROJECT)); name one with SRCLIST_PROJECT)
endif

# The program, found before it is run: a program that make cannot start
# gets messages of make's own that name neither srclist nor a remedy. A name
# without a folder is looked for on the PATH (with ? for a blank, which
# wildcard matches), as the shell would.
srclist_has_folder := $(findstring /,$(SRCLIST))$(findstring \,$(SRCLIST))
ifneq ($(srclist_has_folder),)
srclist_program := $(firstword $(wildcard $(SRCLIST) $(SRCLIST)$(SRCLIST_EXE)))
else
srclist_program := $(firstword $(foreach dir,. $(subst $(srclist_path_separator), ,$(subst $(srclist_blank),?,$(PATH))),$(wildcard \
  $(dir)/$(SRCLIST) $(dir)/$(SRCLIST)$(SRCLIST_EXE))))
endif
ifeq ($(srclist_program),)
ifeq ($(srclist_named),)
$(error srclist: srclist is neither beside srclist.mk (in $(abspath $(srclist_here)../../bin) or $(abspath $(srclist_here)../..)) nor on the PATH; install it there, or name it with SRCLIST=path/to/srclist)
else
$(error srclist: SRCLIST=$(SRCLIST) names no program$(if $(srclist_has_folder),, on the PATH); name srclist with SRCLIST=path/to/srclist)
endif
endif

# srclist writes the list there.
ifeq ($(wildcard $(SRCLIST_OBJDIR)/.),)
_ := $(shell $(call srclist_mkdir,$(SRCLIST_OBJDIR)))
endif
# A failing srclist has said why on standard error; stop before compiling.
# A program found on the PATH is run by its name, as the user gave it.
srclist_run := $(if $(srclist_has_folder),"$(call srclist_native,$(srclist_program))",$(SRCLIST))
_ := $(shell $(srclist_run) $(SRCLIST_PROJECT) $(srclist_list))
ifneq ($(.SHELLSTATUS),0)
$(error $(SRCLIST) could not list the sources of $(SRCLIST_PROJECT))
endif

# One Windows path a line, CR LF ended (make takes the CR for a blank). make
# splits names at blanks, so an entry with one would become two sources.
srclist_text := $(file <$(srclist_list))
srclist_blanked := $(call srclist_holding,<blank>,$(subst $(srclist_newline), ,$(subst $(srclist_tab),<blank>,$(subst \
  $(srclist_blank),<blank>,$(srclist_text)))))
ifneq ($(srclist_blanked),)
$(error srclist: the entry '$(subst <blank>, ,$(firstword $(srclist_blanked)))' of $(SRCLIST_PROJECT) has a blank in its name, and make cannot take blanks in file names; rename it)
endif
# cmd.exe takes the paths as they stand; for a Unix shell the backslashes become slashes.
SRCLIST_SOURCES := $(call srclist_unique,$(if $(SRCLIST_CMD_SHELL),$(srclist_text),$(subst \,/,$(srclist_text))),$(srclist_n))

# Each object is named by the whole source name, so that x.c and x.S in one
# folder make two: .\drivers\adc.c gives obj/drivers/adc.c.o. A path that
# leaves the folder (..\common\x.c) or names a drive (C:\lib\x.c) stays under obj/.
srclist_name = $(subst //,/,$(subst //,/,$(subst :,,$(subst ..,__,$(patsubst ./%,%,$(subst \,/,$(1)))))))
SRCLIST_OBJECTS := $(patsubst %,$(SRCLIST_OBJDIR)/%.o,$(call srclist_name,$(SRCLIST_SOURCES)))

# make relinks when an object is newer than the image, not when one leaves
# the set: the response file is rewritten only when the set changes, and the
# link depends on it.
ifneq ($(SRCLIST_OBJECTS),$(file <$(SRCLIST_OBJECTS_FILE)))
$(file >$(SRCLIST_OBJECTS_FILE),$(SRCLIST_OBJECTS))
srclist_set_changed.$(srclist_n) := yes
endif

# The compile command is compared once every makefile has been read, so the
# flags count wherever they are set: make remakes its included makefiles
# before anything else, and this one has a recipe that always runs. When the
# command has changed, the objects go, and the recipe writes the file, which
# makes make start again; the response file is then phony, so whatever
# depends on it is linked again: make for Windows keeps file times to the
# second, too coarse to tell new objects from the last image.
-include $(SRCLIST_OBJDIR)/.compare-flags
ifneq ($(filter $(SRCLIST_OBJDIR),$(srclist_relink)),)
.PHONY: $(SRCLIST_OBJECTS_FILE)
endif
$(SRCLIST_OBJDIR)/.compare-flags: srclist_dir := $(SRCLIST_OBJDIR)
$(SRCLIST_OBJDIR)/.compare-flags: srclist_this := $(srclist_n)
$(SRCLIST_OBJDIR)/.compare-flags: srclist-force
	$(if $(srclist_looking),,$(if $(and $(wildcard $(srclist_dir)/compile.flags),$(call srclist_differ,$(file \
	  <$(srclist_dir)/compile.flags),$(srclist_command))),$(shell $(call srclist_rmdir,$(srclist_dir)))$(shell \
	  $(call srclist_mkdir,$(srclist_dir)))$(file >$@,srclist_relink += $(srclist_dir))@$(srclist_nothing)))
	$(if $(srclist_looking),,$(if $(call srclist_database_stale,$(srclist_dir),$(srclist_this)),$(call \
	  srclist_write_database,$(srclist_dir)/compile_commands.json,$(srclist_this))$(file \
	  >$(srclist_dir)/compile_commands.key,$(srclist_database_key))$(if $(SRCLIST_COMPILE_COMMANDS),$(call \
	  srclist_write_database,$(SRCLIST_COMPILE_COMMANDS),$(srclist_includes)))))

endif

srclist_objects.$(srclist_n) := $(SRCLIST_OBJECTS)
srclist_sources.$(srclist_n) := $(SRCLIST_SOURCES)
srclist_objdir.$(srclist_n) := $(SRCLIST_OBJDIR)
srclist_includes := $(srclist_includes) $(srclist_n)

# Also after a clean in the same make ("make clean all"), or a change of flags.
$(SRCLIST_OBJECTS_FILE): srclist_this := $(srclist_n)
$(SRCLIST_OBJECTS_FILE): srclist_dir := $(SRCLIST_OBJDIR)
$(SRCLIST_OBJECTS_FILE): | $(SRCLIST_OBJDIR)
	$(file >$@,$(srclist_objects.$(srclist_this)))
	@$(call SRCLIST_RM,$(srclist_dir)/.compare-flags)
$(srclist_flags): | $(SRCLIST_OBJDIR)
	$(file >$@,$(srclist_command))

# The objects' folders, each made once, after the folder it is in: a parallel
# make never makes one twice.
srclist_folder_of = $(patsubst %/,%,$(dir $(1)))
srclist_ancestry = $(if $(filter $(SRCLIST_OBJDIR),$(1)),$(1),$(1) $(call srclist_ancestry,$(call srclist_folder_of,$(1))))
srclist_folders := $(sort $(SRCLIST_OBJDIR) $(foreach folder,$(sort $(call srclist_folder_of,$(SRCLIST_OBJECTS))),$(call \
  srclist_ancestry,$(folder))))
$(eval $(foreach folder,$(filter-out $(SRCLIST_OBJDIR),$(srclist_folders)),$(folder): | $(call \
  srclist_folder_of,$(folder))$(srclist_newline)))
$(eval $(foreach object,$(SRCLIST_OBJECTS),$(object): | $(call srclist_folder_of,$(object)) $(srclist_flags)$(srclist_newline)))
$(srclist_folders):
	$(if $(V),,@)$(call srclist_mkdir,$@)

# The compiler gets each path as the list gave it, so that its messages name
# the file as the editor's tree does. Most sources are the project folder's
# ./x, whose object is $(SRCLIST_OBJDIR)/x.o: a pattern rule for each
# language compiles them all, ./ put back (make drops it from $<). Any other
# source (a full path, or ..\x.c) gets a rule of its own.
srclist_dot := $(if $(SRCLIST_CMD_SHELL),.\,./)
# A word at a time: filter-out with tens of thousands of names takes the square of that.
srclist_is_other = $(or $(findstring ..,$(1)),$(findstring :,$(1)),$(filter-out $(srclist_dot)%,$(1)))
srclist_plain := $(strip $(foreach name,$(SRCLIST_SOURCES),$(if $(call srclist_is_other,$(name)),,$(name))))
srclist_other := $(strip $(foreach name,$(SRCLIST_SOURCES),$(if $(call srclist_is_other,$(name)),$(name))))
# $(1): what the step line says, $(2): gcc's language, $(3): the sources.
define srclist_pattern_rule
$(patsubst %,$(SRCLIST_OBJDIR)/%.o,$(call srclist_name,$(3))): $(SRCLIST_OBJDIR)/%.o: %
	$(call srclist_say,$(1)      $(srclist_dot)$$(call srclist_native,$$*))
	$$(if $$(V),,@)$$(srclist_command) -x $(2) -c -o $$@ $(srclist_dot)$$(call srclist_native,$$*)
endef
define srclist_rule
$(SRCLIST_OBJDIR)/$(call srclist_name,$(3)).o: $(3)
	$(call srclist_say,$(1)      $(3))
	$$(if $$(V),,@)$$(srclist_command) -x $(2) -c -o $$@ $(3)
endef
srclist_rules = $(if $(call srclist_c,$(1)),$(eval $(call $(2),CC,c,$(call srclist_c,$(1))))) \
  $(if $(call srclist_cpp,$(1)),$(eval $(call $(2),AS,assembler-with-cpp,$(call srclist_cpp,$(1))))) \
  $(if $(call srclist_asm,$(1)),$(eval $(call $(2),AS,assembler,$(call srclist_asm,$(1)))))
# The sources themselves are made by nobody: an empty recipe spares make the
# search of its built-in rules for a way to make each (RCS, SCCS, yacc, ...),
# most of what a make of a large tree costs.
# Each once, for a source that two project files share.
srclist_made := $(call srclist_unique,$(call srclist_name,$(srclist_plain)) $(srclist_other),made)
$(if $(srclist_made),$(eval $(srclist_made): ;))
_ := $(call srclist_rules,$(srclist_plain),srclist_pattern_rule)
_ := $(foreach source,$(srclist_other),$(call srclist_rules,$(source),srclist_rule))

# Headers, as the compiler found them: a changed header compiles its users
# again. Only the files there, each with an empty recipe: make would
# otherwise search its built-in rules for a way to make every one, which
# costs more than all the rest of a make of a large tree.
srclist_depends := $(wildcard $(SRCLIST_OBJECTS:.o=.d))
$(srclist_depends): ;
-include $(srclist_depends)

.DEFAULT_GOAL := $(srclist_goal)
