# srclist's CMake package: the sources of a pspad project tree in a target.
#
#   project(app C ASM)             # ASM when the tree holds assembler sources
#   find_package(srclist CONFIG REQUIRED)
#   add_executable(app)
#   srclist_target_sources(app [PROJECT_FILE board.ppr])
#
# srclist::srclist is the program: srclist installed beside this package (the
# installed layout, or the release zip's, with srclist.exe at its top), else
# srclist on the PATH; the cache variable SRCLIST names another, or a launcher
# followed by it (a list, as CMAKE_CROSSCOMPILING_EMULATOR is: "wine;srclist.exe").

if(NOT TARGET srclist::srclist)
  # PREFIX/lib/cmake/srclist
  cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH srclist_prefix)
  cmake_path(GET srclist_prefix PARENT_PATH srclist_prefix)
  cmake_path(GET srclist_prefix PARENT_PATH srclist_prefix)
  if(DEFINED SRCLIST AND NOT SRCLIST STREQUAL "" AND NOT SRCLIST MATCHES "-NOTFOUND$")
    # Named by the user: the program is the list's last item.
    list(GET SRCLIST -1 srclist_named)
    set(srclist_program "${srclist_named}")
    if(NOT IS_ABSOLUTE "${srclist_program}" AND NOT srclist_program MATCHES "[/\\]")
      find_program(srclist_program_path NAMES ${srclist_program} NO_CMAKE_FIND_ROOT_PATH)
      set(srclist_program "${srclist_program_path}")
      unset(srclist_program_path CACHE)
    endif()
    if(NOT EXISTS "${srclist_program}" OR IS_DIRECTORY "${srclist_program}")
      set(srclist_FOUND FALSE)
      set(srclist_NOT_FOUND_MESSAGE "srclist: SRCLIST names ${srclist_named}, which is no program; name srclist with -DSRCLIST=path/to/srclist")
      return()
    endif()
    cmake_path(ABSOLUTE_PATH srclist_program)
  else()
    # A program of the build machine, whatever the target's toolchain looks in.
    find_program(SRCLIST NAMES srclist srclist.exe HINTS ${srclist_prefix}/bin ${srclist_prefix}
                 NO_CMAKE_FIND_ROOT_PATH DOC "srclist, which lists the sources of a pspad project")
    if(NOT SRCLIST)
      set(srclist_FOUND FALSE)
      set(srclist_NOT_FOUND_MESSAGE "srclist: srclist is neither beside this package (in ${srclist_prefix}/bin or ${srclist_prefix}) nor on the PATH; install it there, or name it with -DSRCLIST=path/to/srclist")
      return()
    endif()
    set(srclist_program "${SRCLIST}")
  endif()
  add_executable(srclist::srclist IMPORTED)
  set_target_properties(srclist::srclist PROPERTIES IMPORTED_LOCATION "${srclist_program}")
  # The command that runs it: the launcher, if any, then the program.
  set(srclist_command "${SRCLIST}")
  list(POP_BACK srclist_command)
  list(APPEND srclist_command "${srclist_program}")
  set_property(GLOBAL PROPERTY SRCLIST_COMMAND "${srclist_command}")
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
  get_property(srclist GLOBAL PROPERTY SRCLIST_COMMAND)
  # srclist writes paths relative to the folder it runs in.
  execute_process(COMMAND ${srclist} ${project_name} ${list_file} WORKING_DIRECTORY ${project_dir}
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    string(STRIP "${error}" error)
    list(JOIN srclist " " shown)
    message(FATAL_ERROR "${error}\n${shown} could not list the sources of ${project_file}")
  endif()

  # One Windows path a line, CR LF ended. gcc tells .s from .S only by letter
  # case and knows no .asm, and CMake takes .C for C++: .c and .C are C, .S
  # preprocessed assembler, .s and .asm in any letter case plain assembler.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  file(STRINGS ${list_file} listed)
  set(sources)
  foreach(line IN LISTS listed)
    string(REPLACE "\r" "" line "${line}")
    string(REPLACE "\\" "/" source "${line}")
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${project_dir} NORMALIZE)
    # A source listed twice is added once.
    if(DEFINED "srclist_seen_${source}")
      continue()
    endif()
    set("srclist_seen_${source}" 1)
    cmake_path(GET source EXTENSION LAST_ONLY extension)
    string(TOLOWER "${extension}" lower)
    if(lower STREQUAL ".c")
      set(language C)
      set(option -xc)
    elseif(extension STREQUAL ".S")
      set(language ASM)
      set(option -xassembler-with-cpp)
    else()
      set(language ASM)
      set(option -xassembler)
    endif()
    if(NOT language IN_LIST languages)
      message(FATAL_ERROR "srclist: ${line} of ${project_name} is ${language} source, and the project has not "
                          "enabled ${language}: add it to project() (project(NAME C ASM)), or call "
                          "enable_language(${language})")
    endif()
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES LANGUAGE ${language}
                                COMPILE_OPTIONS ${option})
    list(APPEND sources ${source})
  endforeach()
  target_sources(${target} PRIVATE ${sources})
  set_target_properties(${target} PROPERTIES SRCLIST_PROJECT_FILE ${project_file})
endfunction()
