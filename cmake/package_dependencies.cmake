# Read by cpack before it packages: the Debian package's dependencies, from
# dpkg-shlibdeps. The program and quillow-stamp depend on what they link. The
# modules of the system directory (the GTK presenter, the browser) only
# recommend the desktop libraries they link: a server installs the package
# without a desktop, and the program runs there in the terminal.
cmake_policy(VERSION 3.25)  # cpack reads this with no policies set
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# The dependencies of binaries, as a list of "package (>= version)" entries.
function(quillow_shlibdeps output)
  file(MAKE_DIRECTORY "${QUILLOW_SHLIBDEPS_DIRECTORY}/debian")
  file(WRITE "${QUILLOW_SHLIBDEPS_DIRECTORY}/debian/control" "")  # dpkg-shlibdeps wants one
  # A module's references to the layer are resolved from the program at load
  # time: no library holds them, and that is no cause for a warning.
  execute_process(COMMAND dpkg-shlibdeps --warnings=0 -O ${ARGN}
                  WORKING_DIRECTORY "${QUILLOW_SHLIBDEPS_DIRECTORY}"
                  OUTPUT_VARIABLE found ERROR_VARIABLE error RESULT_VARIABLE result
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${error}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
  string(REPLACE ", " ";" found "${found}")
  set(${output} "${found}" PARENT_SCOPE)
endfunction()

quillow_shlibdeps(depends ${QUILLOW_PROGRAM_FILES})
set(recommends)
if(QUILLOW_MODULE_FILES)
  quillow_shlibdeps(module_depends ${QUILLOW_MODULE_FILES})
  # What the program already depends on is no recommendation.
  set(required_packages)
  foreach(entry IN LISTS depends)
    string(REGEX MATCH "^[^ ]+" package "${entry}")
    list(APPEND required_packages ${package})
  endforeach()
  foreach(entry IN LISTS module_depends)
    string(REGEX MATCH "^[^ ]+" package "${entry}")
    if(NOT package IN_LIST required_packages)
      list(APPEND recommends "${entry}")
    endif()
  endforeach()
endif()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
