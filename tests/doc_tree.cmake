# docs/developing.md's tree (its section "The tree") names every top-level
# file and folder of the source tree, every folder of tests/ and every
# program of tools/: a file as `NAME`, a folder as `NAME/...`. What
# .gitignore leaves out by name (build trees, __pycache__), a build tree of
# any other name (a folder with a CMakeCache.txt: `cmake -B build-lto`) and
# .git are no part of the tree. EXTRA adds a name to the tree, which the
# check must then report.
#
#   cmake -DSOURCE=DIR [-DEXTRA=NAME] -P doc_tree.cmake
file(READ ${SOURCE}/docs/developing.md section)
string(REGEX REPLACE ".*\n## The tree\n" "" section "${section}")
string(REGEX REPLACE "\n## .*" "" section "${section}")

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

# unnamed(DIRECTORY WHICH): appends to `missing` the entries of DIRECTORY
# (WHICH: every entry, folders or files) that the section does not name.
set(missing "")
function(unnamed directory which)
  file(GLOB entries RELATIVE ${SOURCE}/${directory} LIST_DIRECTORIES true
       ${SOURCE}/${directory}/* ${SOURCE}/${directory}/.*)
  if(directory STREQUAL ".")
    list(APPEND entries ${EXTRA})
  endif()
  foreach(entry ${entries})
    set(path ${SOURCE}/${directory}/${entry})
    if(entry MATCHES "${ignored}" OR EXISTS ${path}/CMakeCache.txt
       OR (which STREQUAL "folders" AND NOT IS_DIRECTORY ${path})
       OR (which STREQUAL "files" AND IS_DIRECTORY ${path}))
      continue()
    endif()
    if(IS_DIRECTORY ${path})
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
unnamed(. every)
unnamed(tests folders)
unnamed(tools files)

if(missing)
  list(JOIN missing " " missing)
  message(FATAL_ERROR "docs/developing.md's tree does not name: ${missing}")
endif()
message(STATUS "docs/developing.md's tree names every top-level entry, folder of tests/ and program of tools/")
