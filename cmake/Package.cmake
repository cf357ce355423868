# The Debian package: `cpack -G DEB` in the build folder writes
# quillow_<version>_<architecture>.deb. Its dependencies come from
# dpkg-shlibdeps at packaging time (cmake/package_dependencies.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillow developers")
set(CPACK_PACKAGE_CONTACT "The Quillow developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "single-purpose BitTorrent download client")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Each copy of the program carries one .torrent and downloads its content into a
folder the user picks, showing progress in a small window (or the terminal,
without a display), and resumes where it stopped. quillow-stamp makes such a
copy for another .torrent without a compiler, for Linux or for Windows.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The program looks for its installed modules where this build put them.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(dependencies_script ${PROJECT_BINARY_DIR}/CPackDependencies.cmake)
list(TRANSFORM QUILLOW_SYSTEM_MODULES REPLACE "(.+)" "$<TARGET_FILE:\\1>" OUTPUT_VARIABLE module_files)
file(GENERATE OUTPUT ${dependencies_script} CONTENT
"set(QUILLOW_PROGRAM_FILES \"$<TARGET_FILE:quillow>;$<TARGET_FILE:quillow-stamp>\")
set(QUILLOW_MODULE_FILES \"${module_files}\")
set(QUILLOW_SHLIBDEPS_DIRECTORY \"${PROJECT_BINARY_DIR}/shlibdeps\")
include(\"${CMAKE_CURRENT_LIST_DIR}/package_dependencies.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${dependencies_script})
include(CPack)
