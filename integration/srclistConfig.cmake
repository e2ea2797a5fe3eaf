# srclist's CMake package: the sources of a pspad project tree in a target.
#
#   find_package(srclist CONFIG REQUIRED)
#   add_executable(app)
#   srclist_target_sources(app [PROJECT_FILE board.ppr])
#
# srclist::srclist is the program: srclist installed beside this package (the
# installed layout, or the release zip's, with srclist.exe at its top), else
# srclist on the PATH; the cache variable SRCLIST names another.

if(NOT TARGET srclist::srclist)
  # A program of the build machine, whatever the target's toolchain looks in.
  find_program(SRCLIST NAMES srclist srclist.exe
               HINTS ${CMAKE_CURRENT_LIST_DIR}/../../../bin ${CMAKE_CURRENT_LIST_DIR}/../../..
               NO_CMAKE_FIND_ROOT_PATH DOC "srclist, which lists the sources of a pspad project")
  if(NOT SRCLIST)
    set(srclist_FOUND FALSE)
    set(srclist_NOT_FOUND_MESSAGE "no srclist beside ${CMAKE_CURRENT_LIST_FILE} nor on the PATH; "
                                  "name it with -DSRCLIST=...")
    return()
  endif()
  add_executable(srclist::srclist IMPORTED)
  set_target_properties(srclist::srclist PROPERTIES IMPORTED_LOCATION ${SRCLIST})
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
  get_filename_component(project_file "${arg_PROJECT_FILE}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(project_dir "${project_file}" DIRECTORY)
  get_filename_component(project_name "${project_file}" NAME)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.srclist.lst)

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${project_file})
  get_target_property(srclist srclist::srclist IMPORTED_LOCATION)
  # srclist writes paths relative to the folder it runs in.
  execute_process(COMMAND ${srclist} ${project_name} ${list_file} WORKING_DIRECTORY ${project_dir}
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    string(STRIP "${error}" error)
    message(FATAL_ERROR "${error}\n${srclist} could not list the sources of ${project_file}")
  endif()

  # One Windows path a line, CR LF ended.
  file(STRINGS ${list_file} listed)
  set(sources)
  foreach(line IN LISTS listed)
    string(REPLACE "\r" "" line "${line}")
    string(REPLACE "\\" "/" source "${line}")
    get_filename_component(source "${source}" ABSOLUTE BASE_DIR ${project_dir})
    # gcc tells .s from .S only by letter case and knows no .asm, and CMake
    # takes .C for C++: .c and .C are C, .S preprocessed assembler, .s and
    # .asm in any letter case plain assembler.
    get_filename_component(extension "${source}" LAST_EXT)
    string(TOLOWER "${extension}" lower)
    if(lower STREQUAL ".c")
      set(language C -xc)
    elseif(extension STREQUAL ".S")
      set(language ASM -xassembler-with-cpp)
    else()
      set(language ASM -xassembler)
    endif()
    list(GET language 0 name)
    list(GET language 1 option)
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES LANGUAGE ${name}
                                COMPILE_OPTIONS ${option})
    list(APPEND sources ${source})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  target_sources(${target} PRIVATE ${sources})
  set_target_properties(${target} PROPERTIES SRCLIST_PROJECT_FILE ${project_file})
endfunction()
