# docs/developing.md's tree (its section "The tree") names every top-level
# file and folder of the source tree, every folder of tests/ and every
# program of tools/: a file as `NAME`, a folder as `NAME/...`. In a git
# checkout the source tree is what git tracks (`git ls-files`, staged files
# included), so that a build tree or an install prefix made in the clone is
# no part of it; without .git (an unpacked source archive) it is the tree as
# it is, less what .gitignore leaves out by name (build trees, __pycache__)
# and any build tree of another name (a folder with a CMakeCache.txt:
# `cmake -B build-lto`). EXTRA adds a top-level name, which the check must
# then report.
#
#   cmake -DSOURCE=DIR [-DEXTRA=NAME] -P doc_tree.cmake
file(READ ${SOURCE}/docs/developing.md section)
string(REGEX REPLACE ".*\n## The tree\n" "" section "${section}")
string(REGEX REPLACE "\n## .*" "" section "${section}")

# folders_DIR and files_DIR: the folders and the files in DIR (".", tests, tools).
set(directories . tests tools)
if(EXISTS ${SOURCE}/.git) # a folder, or a file in a worktree
  find_program(QUILLET_GIT git REQUIRED)
  execute_process(COMMAND ${QUILLET_GIT} -c core.quotePath=false ls-files WORKING_DIRECTORY ${SOURCE}
                  OUTPUT_VARIABLE tracked RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "git ls-files failed in ${SOURCE}")
  endif()
  string(REGEX REPLACE "\n$" "" tracked "${tracked}")
  string(REPLACE "\n" ";" tracked "${tracked}")
  foreach(directory ${directories})
    set(prefix "${directory}/")
    if(directory STREQUAL ".")
      set(prefix "")
    endif()
    set(folders_${directory} "")
    set(files_${directory} "")
    foreach(path ${tracked})
      string(LENGTH "${prefix}" length)
      string(SUBSTRING "${path}" 0 ${length} start)
      if(NOT start STREQUAL prefix)
        continue()
      endif()
      string(SUBSTRING "${path}" ${length} -1 rest)
      if(rest MATCHES "^([^/]+)/")
        list(APPEND folders_${directory} ${CMAKE_MATCH_1})
      else()
        list(APPEND files_${directory} ${rest})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES folders_${directory})
  endforeach()
else()
  # .gitignore's patterns that name a file or folder (no / but at the ends),
  # as regular expressions.
  file(STRINGS ${SOURCE}/.gitignore patterns REGEX "^/?[^/#]+/?$")
  set(ignored "^\\.git$")
  foreach(pattern ${patterns})
    string(REGEX REPLACE "^/|/$" "" pattern "${pattern}")
    string(REPLACE "." "\\." pattern "${pattern}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    list(APPEND ignored "^${pattern}$")
  endforeach()
  list(JOIN ignored "|" ignored)
  foreach(directory ${directories})
    file(GLOB entries RELATIVE ${SOURCE}/${directory} LIST_DIRECTORIES true
         ${SOURCE}/${directory}/* ${SOURCE}/${directory}/.*)
    set(folders_${directory} "")
    set(files_${directory} "")
    foreach(entry ${entries})
      set(path ${SOURCE}/${directory}/${entry})
      if(entry MATCHES "${ignored}" OR EXISTS ${path}/CMakeCache.txt)
        continue()
      elseif(IS_DIRECTORY ${path})
        list(APPEND folders_${directory} ${entry})
      else()
        list(APPEND files_${directory} ${entry})
      endif()
    endforeach()
  endforeach()
endif()
list(APPEND files_. ${EXTRA})

# unnamed(DIRECTORY KIND): appends to `missing` each of the folders or files
# (KIND) of DIRECTORY that the section does not name.
set(missing "")
function(unnamed directory kind)
  foreach(entry ${${kind}_${directory}})
    if(kind STREQUAL "folders")
      string(FIND "${section}" "`${entry}/" at)
    else()
      string(FIND "${section}" "`${entry}`" at)
    endif()
    if(at EQUAL -1 AND directory STREQUAL ".")
      list(APPEND missing ${entry})
    elseif(at EQUAL -1)
      list(APPEND missing ${directory}/${entry})
    endif()
  endforeach()
  set(missing ${missing} PARENT_SCOPE)
endfunction()
unnamed(. folders)
unnamed(. files)
unnamed(tests folders)
unnamed(tools files)

if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "docs/developing.md's tree does not name: ${missing}")
endif()
message(STATUS "docs/developing.md's tree names every top-level entry, folder of tests/ and program of tools/")
