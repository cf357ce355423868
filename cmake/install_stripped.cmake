# Run by `cmake --install` (and so by cpack): installs one built binary with
# its debugging information stripped. strip keeps only the ELF image, so a
# program's resource archive, appended after that image, is appended again.
#   quillow_install_stripped(<built file> <destination> <strip> [<resource archive>])
function(quillow_install_stripped file destination strip)
  set(archive "${ARGV3}")
  cmake_path(GET file FILENAME name)
  set(directory "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
  set(installed "${directory}/${name}")
  message(STATUS "Installing (stripped): ${installed}")
  file(MAKE_DIRECTORY "${directory}")
  execute_process(COMMAND "${strip}" -o "${installed}" "${file}" COMMAND_ERROR_IS_FATAL ANY)
  if(archive)
    execute_process(COMMAND sh -c "cat \"$1\" >> \"$2\"" append-resources "${archive}" "${installed}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(CHMOD "${installed}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
