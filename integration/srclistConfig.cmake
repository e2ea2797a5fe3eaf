# srclist's CMake package: the sources of a pspad project tree in a target.
#
#   project(app C ASM)             # ASM when the tree holds assembler sources
#   find_package(srclist CONFIG REQUIRED)
#   add_executable(app)
#   srclist_target_sources(app [PROJECT_FILE board.ppr])
#
# SRCLIST_EXECUTABLE (a cache variable) is the program: srclist installed
# beside this package (the installed layout, or the release zip's with
# srclist.exe at its top), else srclist on the PATH. SRCLIST_LAUNCHER, a list,
# runs it (wine, say), as CMAKE_CROSSCOMPILING_EMULATOR runs a target's
# programs. srclist::srclist is the program as an imported target. For 1.0's
# projects, SRCLIST names the program, or a launcher followed by it.

if(NOT TARGET srclist::srclist)
  # PREFIX/lib/cmake/srclist
  cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH srclist_prefix)
  cmake_path(GET srclist_prefix PARENT_PATH srclist_prefix)
  cmake_path(GET srclist_prefix PARENT_PATH srclist_prefix)
  if(SRCLIST AND NOT SRCLIST MATCHES "-NOTFOUND$")
    # 1.0's way: the program is the list's last item, the launcher the rest.
    set(srclist_named_by SRCLIST)
    set(srclist_launcher "${SRCLIST}")
    list(POP_BACK srclist_launcher SRCLIST_EXECUTABLE)
    if(NOT IS_ABSOLUTE "${SRCLIST_EXECUTABLE}" AND NOT SRCLIST_EXECUTABLE MATCHES "[/\\]")
      find_program(srclist_found NAMES ${SRCLIST_EXECUTABLE} NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
      if(srclist_found)
        set(SRCLIST_EXECUTABLE "${srclist_found}")
      endif()
    endif()
  else()
    set(srclist_named_by SRCLIST_EXECUTABLE)
    # A program of the build machine, whatever the target's toolchain looks in.
    find_program(SRCLIST_EXECUTABLE NAMES srclist srclist.exe HINTS ${srclist_prefix}/bin ${srclist_prefix}
                 NO_CMAKE_FIND_ROOT_PATH DOC "srclist, which lists the sources of a pspad project")
    set(srclist_launcher "${SRCLIST_LAUNCHER}")
  endif()

  if(NOT SRCLIST_EXECUTABLE)
    set(srclist_FOUND FALSE)
    set(srclist_NOT_FOUND_MESSAGE "srclist: srclist is neither beside this package (in ${srclist_prefix}/bin or ${srclist_prefix}) nor on the PATH; install it there, or name it with -DSRCLIST_EXECUTABLE=path/to/srclist")
  elseif(NOT EXISTS "${SRCLIST_EXECUTABLE}" OR IS_DIRECTORY "${SRCLIST_EXECUTABLE}")
    set(srclist_FOUND FALSE)
    set(srclist_NOT_FOUND_MESSAGE "srclist: ${srclist_named_by} names ${SRCLIST_EXECUTABLE}, which is no program; name srclist with -D${srclist_named_by}=path/to/srclist")
  else()
    cmake_path(ABSOLUTE_PATH SRCLIST_EXECUTABLE NORMALIZE OUTPUT_VARIABLE srclist_program)
    add_executable(srclist::srclist IMPORTED)
    set_target_properties(srclist::srclist PROPERTIES IMPORTED_LOCATION "${srclist_program}")
    # What srclist_target_sources runs, wherever it is called.
    set_property(GLOBAL PROPERTY SRCLIST_COMMAND ${srclist_launcher} "${srclist_program}")
  endif()
  # The package's own names go: find_package runs this file in the caller's scope.
  unset(srclist_prefix)
  unset(srclist_named_by)
  unset(srclist_launcher)
  unset(srclist_program)
  unset(srclist_found)
  if(DEFINED srclist_FOUND AND NOT srclist_FOUND)
    return()
  endif()
endif()

# Runs srclist when CMake configures, in the project file's folder, and adds
# every listed source to <target>. The project file is a configure
# dependency: after an edit to the tree the next build runs CMake again, which
# compiles a source added to the tree and no longer links one taken out.
# PROJECT_FILE defaults to the one .ppr in the current source folder. The
# target's property SRCLIST_PROJECT_FILE then names the project file.
function(srclist_target_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" PROJECT_FILE "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "srclist_target_sources: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "srclist_target_sources: there is no target ${target}; make it first, with add_executable() or add_library()")
  endif()
  if(NOT arg_PROJECT_FILE)
    file(GLOB arg_PROJECT_FILE LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*.ppr)
    list(LENGTH arg_PROJECT_FILE count)
    if(count EQUAL 0)
      message(FATAL_ERROR "srclist: no project file (*.ppr) in ${CMAKE_CURRENT_SOURCE_DIR}; "
                          "name one with PROJECT_FILE")
    elseif(count GREATER 1)
      list(JOIN arg_PROJECT_FILE " " names)
      message(FATAL_ERROR "srclist: several project files in ${CMAKE_CURRENT_SOURCE_DIR} (${names}); "
                          "name one with PROJECT_FILE")
    endif()
  endif()
  cmake_path(ABSOLUTE_PATH arg_PROJECT_FILE BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
             OUTPUT_VARIABLE project_file)
  cmake_path(GET project_file PARENT_PATH project_dir)
  cmake_path(GET project_file FILENAME project_name)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.srclist.lst)

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${project_file})
  # srclist writes paths relative to the folder it runs in.
  get_property(srclist GLOBAL PROPERTY SRCLIST_COMMAND)
  # --for=cmake: an entry CMake cannot take as one file name is refused by name.
  execute_process(COMMAND ${srclist} --for=cmake ${project_name} ${list_file} WORKING_DIRECTORY ${project_dir}
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    string(STRIP "${error}" error)
    list(JOIN srclist " " shown)
    message(FATAL_ERROR "${error}\n${shown} could not list the sources of ${project_file}")
  endif()

  # One Windows path a line, CR LF ended; each source once, in tree order
  # (srclist --for has seen to it, and refused a drive where it runs without
  # drives). .\x is the project folder's x; a full path stands as it is.
  file(STRINGS ${list_file} listed)
  list(TRANSFORM listed REPLACE "\r$" "")
  set(lines ${listed})
  # srclist may run where this build does not: the Windows program through
  # a launcher (SRCLIST_LAUNCHER=wine) takes drives that CMake here has not.
  if(NOT CMAKE_HOST_WIN32)
    set(drives ${lines})
    list(FILTER drives INCLUDE REGEX "^[A-Za-z]:")
    if(drives)
      list(GET drives 0 first)
      message(FATAL_ERROR "srclist: the entry '${first}' of ${project_name} names a drive, which this system has not; "
                          "save the project with relative paths (pspad's project settings)")
    endif()
  endif()
  list(TRANSFORM listed REPLACE "\\\\" "/")
  list(TRANSFORM listed REPLACE "^\\./" "${project_dir}/")

  # CMake knows .c as C and .s and .S as assembler, and gcc tells those apart
  # by letter case; the rest needs telling. CMake takes .C for C++ (and tells
  # gcc -x c for a source it is told is C), and gcc knows no .asm: .asm in any
  # letter case is plain assembler, and each such source says so to gcc. On
  # the sources, not in a variable: they are the target folder's, from
  # whatever scope this is called.
  set(c_named ${listed})
  list(FILTER c_named INCLUDE REGEX "\\.C$")
  set(asm_named ${listed})
  list(FILTER asm_named INCLUDE REGEX "\\.[aA][sS][mM]$")
  if(c_named)
    set_source_files_properties(${c_named} TARGET_DIRECTORY ${target} PROPERTIES LANGUAGE C)
  endif()
  if(asm_named)
    set_source_files_properties(${asm_named} TARGET_DIRECTORY ${target} PROPERTIES LANGUAGE ASM
                                COMPILE_OPTIONS "-x;assembler")
  endif()

  # Every language the tree needs must be enabled: name the first source of one that is not.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  foreach(language_pattern IN ITEMS "C:\\.[cC]$" "ASM:\\.([sS]|[aA][sS][mM])$")
    string(REPLACE ":" ";" language_pattern "${language_pattern}")
    list(GET language_pattern 0 language)
    list(GET language_pattern 1 pattern)
    set(needing ${lines})
    list(FILTER needing INCLUDE REGEX "${pattern}")
    if(needing AND NOT language IN_LIST languages)
      list(GET needing 0 first)
      message(FATAL_ERROR "srclist: ${first} of ${project_name} is ${language} source, and the project has not "
                          "enabled ${language}: add it to project() (project(NAME C ASM)), or call "
                          "enable_language(${language})")
    endif()
  endforeach()

  target_sources(${target} PRIVATE ${listed})
  set_target_properties(${target} PROPERTIES SRCLIST_PROJECT_FILE ${project_file})
endfunction()
