# quillow_add_resources(<target> <script.rc> [INCLUDE_DIRECTORIES dirs...] [DEPENDS files-or-targets...])
#
# Compiles the resource script at build time (quillow-rc: the C preprocessor,
# then the script's statements) into a resource archive and appends the archive
# to the target's executable after each link, where FindResourceA finds it at
# run time. Headers and data files the script names are looked up beside the
# script, then in INCLUDE_DIRECTORIES; DEPENDS names what must be built first
# (generated data files or the targets that make them).
function(quillow_add_resources target script)
  cmake_parse_arguments(ARG "" "" "INCLUDE_DIRECTORIES;DEPENDS" ${ARGN})
  cmake_path(ABSOLUTE_PATH script BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE script_path)
  set(includes)
  foreach(directory IN LISTS ARG_INCLUDE_DIRECTORIES)
    cmake_path(ABSOLUTE_PATH directory BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE directory)
    list(APPEND includes -I ${directory})
  endforeach()
  set(archive ${CMAKE_CURRENT_BINARY_DIR}/${target}.resources)
  add_custom_command(
    OUTPUT ${archive}
    COMMAND quillow-rc --cc ${CMAKE_C_COMPILER} ${includes} --depfile ${archive}.d -o ${archive} ${script_path}
    DEPENDS quillow-rc ${script_path} ${ARG_DEPENDS}
    DEPFILE ${archive}.d
    COMMENT "Compiling the resources of ${target}"
    VERBATIM)
  add_custom_target(${target}-resources DEPENDS ${archive})
  # Installing a stripped copy appends the archive again (cmake/Install.cmake).
  set_property(TARGET ${target} PROPERTY QUILLOW_RESOURCE_ARCHIVE ${archive})
  add_dependencies(${target} ${target}-resources)
  # A changed archive relinks the executable, which appends it again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${archive})
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND sh -c "cat \"$1\" >> \"$2\"" append-resources ${archive} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
