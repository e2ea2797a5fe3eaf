# srclist.mk: the C and assembler sources of a pspad project tree, compiled by
# make. GNU make 4.2 or newer, on Linux or Windows (cmd.exe or a Unix shell).
#
#   SRCLIST_PROJECT := board.ppr     # default: the one .ppr in the folder make runs in
#   include path/to/srclist.mk
#   app.elf: $(SRCLIST_OBJECTS) $(SRCLIST_OBJECTS_FILE)
#   	$(CC) $(LDFLAGS) -o $@ @$(SRCLIST_OBJECTS_FILE) $(LDLIBS)
#
# Inputs: SRCLIST (default: srclist installed beside this file, else srclist on
# the PATH), SRCLIST_PROJECT, SRCLIST_OBJDIR (default obj), and the compile's
# CC, CPPFLAGS and CFLAGS. V=1 shows the full commands.
# Outputs: SRCLIST_SOURCES (in tree order, each once), SRCLIST_OBJECTS,
# SRCLIST_OBJECTS_FILE (a response file naming the objects, rewritten only when
# the set changes), a rule for each object, and srclist-clean, which removes
# SRCLIST_OBJDIR without running srclist. SRCLIST_CMD_SHELL is "yes" when the
# recipes run in cmd.exe.
#
# srclist runs on every make: a source added to the tree is compiled and linked
# by the next make, one taken out is no longer linked.

srclist_here := $(dir $(lastword $(MAKEFILE_LIST)))
srclist_goal := $(.DEFAULT_GOAL)

# On Windows, make runs recipes in sh.exe when it finds one on the PATH (MSYS,
# Git for Windows), else in cmd.exe; that decides how paths are written and
# files removed. cmd.exe's echo keeps the quotes.
ifeq ($(OS),Windows_NT)
SRCLIST_CMD_SHELL := $(if $(filter sh,$(shell echo "sh")),,yes)
endif

# The installed layout (bin/ beside share/), then the release zip's (srclist.exe at its top).
SRCLIST ?= $(firstword $(wildcard $(srclist_here)../../bin/srclist $(srclist_here)../../bin/srclist.exe \
  $(srclist_here)../../srclist.exe) srclist)
SRCLIST_OBJDIR ?= obj
SRCLIST_PROJECT ?= $(wildcard *.ppr)
SRCLIST_OBJECTS_FILE := $(SRCLIST_OBJDIR)/objects.rsp
srclist_list := $(SRCLIST_OBJDIR)/sources.lst
srclist_flags := $(SRCLIST_OBJDIR)/compile.flags
# cmd.exe takes only backslashes in the paths it is given.
srclist_native = $(if $(SRCLIST_CMD_SHELL),$(subst /,\,$(1)),$(1))

# Cleaning needs no list, nor a project file.
ifeq ($(and $(MAKECMDGOALS),$(if $(filter-out %clean,$(MAKECMDGOALS)),,yes)),)

ifeq ($(words $(SRCLIST_PROJECT)),0)
$(error srclist: no project file (*.ppr) in $(CURDIR); name one with SRCLIST_PROJECT)
else ifneq ($(words $(SRCLIST_PROJECT)),1)
$(error srclist: several project files in $(CURDIR) ($(SRCLIST_PROJECT)); name one with SRCLIST_PROJECT)
endif

# srclist writes the list there. cmd.exe's mkdir makes the parents itself and knows no -p.
ifeq ($(wildcard $(SRCLIST_OBJDIR)/.),)
_ := $(shell $(if $(SRCLIST_CMD_SHELL),mkdir,mkdir -p) $(call srclist_native,$(SRCLIST_OBJDIR)))
endif
# A failing srclist has said why on standard error; stop before compiling.
_ := $(shell $(call srclist_native,$(SRCLIST)) $(SRCLIST_PROJECT) $(srclist_list))
ifneq ($(.SHELLSTATUS),0)
$(error $(SRCLIST) could not list the sources of $(SRCLIST_PROJECT))
endif

# One Windows path a line, CR LF ended (make takes the CR for a blank). cmd.exe
# takes the paths as they stand; for a Unix shell the backslashes become slashes.
srclist_uniq = $(if $(1),$(firstword $(1)) $(call srclist_uniq,$(filter-out $(firstword $(1)),$(1))))
SRCLIST_SOURCES := $(strip $(call srclist_uniq,$(if $(SRCLIST_CMD_SHELL),$(file <$(srclist_list)),$(subst \,/,$(file <$(srclist_list))))))

# Each object is named by the whole source name, so that x.c and x.S in one
# folder make two: .\drivers\adc.c gives obj/drivers/adc.c.o. A path that
# leaves the folder (..\common\x.c) or names a drive (C:\lib\x.c) stays under obj/.
srclist_object = $(SRCLIST_OBJDIR)/$(subst //,/,$(subst //,/,$(subst :,,$(subst ..,__,$(patsubst ./%,%,$(subst \,/,$(1))))))).o
SRCLIST_OBJECTS := $(foreach source,$(SRCLIST_SOURCES),$(call srclist_object,$(source)))

# make relinks when an object is newer than the image, not when one leaves the
# set, nor compiles again when the flags change: these two files are rewritten
# only when what they hold changes, and the link and the objects depend on them.
srclist_command = $(CC) $(CPPFLAGS) $(CFLAGS)
ifneq ($(SRCLIST_OBJECTS),$(file <$(SRCLIST_OBJECTS_FILE)))
$(file >$(SRCLIST_OBJECTS_FILE),$(SRCLIST_OBJECTS))
endif
ifneq ($(srclist_command),$(file <$(srclist_flags)))
$(file >$(srclist_flags),$(srclist_command))
endif

endif

# After a clean in the same make ("make clean all").
$(SRCLIST_OBJECTS_FILE): | $(SRCLIST_OBJDIR)
	$(file >$@,$(SRCLIST_OBJECTS))
$(srclist_flags): | $(SRCLIST_OBJDIR)
	$(file >$@,$(srclist_command))

# The objects' folders, each made once, after the folder it is in: a parallel
# make never makes one twice.
srclist_folder_of = $(patsubst %/,%,$(dir $(1)))
srclist_ancestry = $(if $(filter $(SRCLIST_OBJDIR),$(1)),$(1),$(1) $(call srclist_ancestry,$(call srclist_folder_of,$(1))))
srclist_folders := $(sort $(SRCLIST_OBJDIR) $(foreach o,$(SRCLIST_OBJECTS),$(call srclist_ancestry,$(call srclist_folder_of,$(o)))))
$(foreach f,$(filter-out $(SRCLIST_OBJDIR),$(srclist_folders)),$(eval $(f): | $(call srclist_folder_of,$(f))))
$(srclist_folders):
	$(if $(V),,@)mkdir $(call srclist_native,$@)

# gcc tells .s from .S only by letter case and knows no .asm: .c and .C are C,
# .S is preprocessed assembler, .s and .asm in any letter case plain assembler.
srclist_language = $(if $(filter %.c %.C,$(1)),c,$(if $(filter %.S,$(1)),assembler-with-cpp,assembler))

srclist_indent := $(subst x,,x  x)
# The compiler gets each path as the list gave it, so that its messages name
# the file as the editor's tree does (make would drop a leading ./ from $<).
define srclist_compile
$(call srclist_object,$(1)): $(1) $(srclist_flags) | $(call srclist_folder_of,$(call srclist_object,$(1)))
	$$(if $$(V),,$$(info $$(srclist_indent)$(if $(filter c,$(call srclist_language,$(1))),CC,AS)      $(1)))
	$$(if $$(V),,@)$$(CC) $$(CPPFLAGS) $$(CFLAGS) -MMD -MP -x $(call srclist_language,$(1)) -c -o $$@ $(1)
endef
$(foreach source,$(SRCLIST_SOURCES),$(eval $(call srclist_compile,$(source))))

# Headers, as the compiler found them: a changed header compiles its users again.
-include $(SRCLIST_OBJECTS:.o=.d)

# cmd.exe removes a folder with rmdir /s, a Unix shell with rm -r.
srclist-clean:
	$(if $(wildcard $(SRCLIST_OBJDIR)),$(if $(SRCLIST_CMD_SHELL),rmdir /s /q,rm -rf) $(call srclist_native,$(SRCLIST_OBJDIR)))

# A failed step leaves no half-made file behind for the next make to trust.
.DELETE_ON_ERROR:
.PHONY: srclist-clean
.DEFAULT_GOAL := $(srclist_goal)
