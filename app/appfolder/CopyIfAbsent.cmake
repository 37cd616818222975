# cmake -DSOURCE=<file> -DTARGET=<file> -P CopyIfAbsent.cmake
# Lays down the shipped settings only where none exist yet: the user's saved settings survive a rebuild.
if(NOT EXISTS "${TARGET}")
  get_filename_component(target_dir "${TARGET}" DIRECTORY)
  file(MAKE_DIRECTORY "${target_dir}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
endif()
