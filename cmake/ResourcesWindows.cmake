# quillow_add_resources(<target> <script.rc> [INCLUDE_DIRECTORIES dirs...] [DEPENDS files-or-targets...])
#
# The Windows build's side of Resources.cmake: windres compiles the script
# into the executable's own resource section, where FindResourceA finds it.
# The files the script names are not seen by the build's dependency scan:
# each file in the script's folder is a dependency.
function(quillow_add_resources target script)
  cmake_parse_arguments(ARG "" "" "INCLUDE_DIRECTORIES;DEPENDS" ${ARGN})
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE script_path)
  cmake_path(GET script_path PARENT_PATH script_directory)
  set(flags "-I${script_directory}")
  set(depends)
  # The layer's headers stand in for the system's on Linux only: here the
  # script includes mingw-w64's own windows.h.
  list(REMOVE_ITEM ARG_INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/platform/include)
  foreach(directory IN LISTS ARG_INCLUDE_DIRECTORIES)
    cmake_path(ABSOLUTE_PATH directory BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE directory)
    string(APPEND flags " -I${directory}")
  endforeach()
  foreach(dependency IN LISTS ARG_DEPENDS)
    if(TARGET ${dependency})
      add_dependencies(${target} ${dependency})
    else()
      list(APPEND depends ${dependency})
    endif()
  endforeach()
  file(GLOB files ${script_directory}/*)
  target_sources(${target} PRIVATE ${script_path})
  set_source_files_properties(${script_path} TARGET_DIRECTORY ${target} PROPERTIES
    COMPILE_FLAGS "${flags}" OBJECT_DEPENDS "${files};${depends}")
endfunction()
