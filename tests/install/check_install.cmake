# Installs the build into a fresh temporary prefix (cmake --install) and checks what lands there:
# exactly the expected files, a menu entry and a store listing that their validators accept, and
# an installed companion that finds the installed prepared catalogue for a new user.
# Arguments: -DBUILD=<build folder> -DPREFIX=<temporary prefix> -DEXPECTED=<file list>
# -DLIBDIR=<the build's library folder under the prefix> (a list line starting "LIBDIR/" means it)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT found)
file(STRINGS "${EXPECTED}" expected REGEX "^[^#]")
list(TRANSFORM expected REPLACE "^LIBDIR/" "${LIBDIR}/")
list(SORT expected)
if(NOT found STREQUAL expected)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  message(FATAL_ERROR "installed files differ\n  missing: ${missing}\n  not expected: ${extra}")
endif()

set(share "${PREFIX}/share")
foreach(check
    "desktop-file-validate;${share}/applications/io.github.quelvarin.astralda.desktop"
    "appstreamcli;validate;--no-net;--explain;${share}/metainfo/io.github.quelvarin.astralda.metainfo.xml")
  list(GET check 0 tool)
  find_program(found_tool ${tool})
  if(NOT found_tool)
    message(FATAL_ERROR "${tool} is missing (scripts/deps.sh installs it)")
  endif()
  unset(found_tool CACHE)
  execute_process(COMMAND ${check} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${tool} refused:\n${out}")
  endif()
endforeach()

# A new user's first run of the installed companion: the database is a copy of the installed
# catalogue (thousands of stars: megabytes, where the built-in rows alone are a few hundred KB).
set(data "${PREFIX}/user data")
execute_process(COMMAND "${PREFIX}/bin/astralda-cli" --data-dir "${data}" moon --jd 2451545
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed astralda-cli failed (${rc}): ${err}")
endif()
file(SIZE "${data}/objects.db" made)
file(SIZE "${share}/astralda/objects.db" shipped)
if(NOT made EQUAL shipped)
  message(FATAL_ERROR "the new database (${made} bytes) is not the installed catalogue (${shipped})")
endif()
file(REMOVE_RECURSE "${PREFIX}")
