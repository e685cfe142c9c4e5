# Copies the freshly built prepared database to the program's data folder only when no file is
# there yet: an existing objects.db holds the user's observations and is never overwritten.
if(NOT EXISTS "${DEST}")
  get_filename_component(dest_dir "${DEST}" DIRECTORY)
  file(MAKE_DIRECTORY "${dest_dir}")
  file(COPY_FILE "${SRC}" "${DEST}")
  message(STATUS "Placed the prepared database at ${DEST}")
endif()
