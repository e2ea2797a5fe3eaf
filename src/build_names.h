// What a build can take in a file name. A project file often comes from
// someone else, and each listed path reaches a build's make, shell or
// compiler: asked with --for=BUILD, srclist refuses, by name, every path that
// BUILD could not pass on as one file name, so that no name in a project
// file ever becomes a command, an option or a second file.
#pragma once

#include <cstddef>
#include <string>

enum class Build {
  kAny,    // no check: the list as it has always been
  kMake,   // srclist.mk: make and the shell of its recipes (sh or cmd.exe), names unquoted
  kBatch,  // build.bat: cmd.exe, every name quoted
  kCMake,  // the CMake package: CMake's lists, in UTF-8
};

// The build that an option `--for=make`, `--for=batch` or `--for=cmake` names.
// False for any other text.
bool parseBuildOption(const std::string& option, Build& build);

// Empty when `build` can take the listed path (`listed`, as the project file
// holds it, before any conversion, `size` bytes); else the one-line message
// that refuses it, naming the path, the project file and the character. `entryStart` is where
// the tree's entry starts in the path, `fullPath` whether the entry is one.
std::string refuseListedPath(Build build, const char* listed, std::size_t size, std::size_t entryStart,
                             bool fullPath, const std::string& projectFile);

// Empty when `build` can take the project file's path as given (every
// list line starts with its folder, and the build passes the path on
// itself); else the message that refuses it, naming the path and the
// character.
std::string refuseProjectFile(Build build, const std::string& path);

// The message that refuses a listed path naming a drive on a system that has
// none: it names no file there.
std::string refuseDrive(const char* listed, std::size_t size, const std::string& projectFile);

// The message that refuses a project file whose own name holds a backslash,
// on a system where a build takes every backslash for a folder's end.
std::string refuseBackslash(Build build, const std::string& path);

// Empty when `build` can take the path of its setting `nameAndPath`
// ("SRCLIST_OBJDIR=obj\\boot"); else the message that refuses it, naming the
// setting, the path and the character.
std::string refuseSetting(Build build, const std::string& nameAndPath);
