# Copies the freshly built prepared database to the program's data folder only when nothing is at
# that path yet: an existing objects.db holds the user's observations and is never overwritten.
# "Nothing" includes a symbolic link, even a dangling one (EXISTS follows links and would report a
# dangling one as absent, and copying onto it would write through it), and a directory.
if(EXISTS "${DEST}" OR IS_SYMLINK "${DEST}")
  return()
endif()
get_filename_component(dest_dir "${DEST}" DIRECTORY)
file(MAKE_DIRECTORY "${dest_dir}")
# Copied beside the destination first, then renamed without replacing, so a file that appears
# meanwhile (or a partial copy) is never left at the destination's place.
string(RANDOM LENGTH 8 part_suffix)
set(part "${DEST}.part-${part_suffix}")
file(COPY_FILE "${SRC}" "${part}")
file(RENAME "${part}" "${DEST}" NO_REPLACE RESULT renamed)
# Some CMake versions implement the rename as a hard link and keep the old name as well.
file(REMOVE "${part}")
if(renamed STREQUAL "0")
  message(STATUS "Placed the prepared database at ${DEST}")
else()
  message(STATUS "Left the existing ${DEST} as it is")
endif()
