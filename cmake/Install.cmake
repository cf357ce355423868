# What `cmake --install` puts on a machine, and the Debian package cpack makes
# of it: the program and quillow-stamp, the Windows program quillow-stamp
# copies, the layer's system directory with its modules, the desktop entry
# and icons, man pages, the README and the licence.
# Binaries are installed stripped: debugging information stays in the build.
install(CODE "include(\"${CMAKE_CURRENT_LIST_DIR}/install_stripped.cmake\")")

# quillow_install_binary(<target> <destination>)
function(quillow_install_binary target destination)
  install(CODE "quillow_install_stripped(\"$<TARGET_FILE:${target}>\" \"${destination}\" \"${CMAKE_STRIP}\"
                \"$<TARGET_PROPERTY:${target},QUILLOW_RESOURCE_ARCHIVE>\")")
endfunction()

# Every module target built into the layer's system directory (build/system)
# is installed into the installed one, wherever in the tree it is defined.
function(quillow_system_modules directory output)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  set(modules)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} LIBRARY_OUTPUT_DIRECTORY)
    if(type STREQUAL "MODULE_LIBRARY" AND folder STREQUAL "${PROJECT_BINARY_DIR}/system")
      list(APPEND modules ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    quillow_system_modules(${subdirectory} found)
    list(APPEND modules ${found})
  endforeach()
  set(${output} ${modules} PARENT_SCOPE)
endfunction()

quillow_install_binary(quillow ${CMAKE_INSTALL_BINDIR})
quillow_install_binary(quillow-stamp ${CMAKE_INSTALL_BINDIR})
# The Windows program, which quillow-stamp --windows copies: stripped with
# the cross toolchain's strip (its resources are in the PE image itself).
find_program(MINGW_STRIP x86_64-w64-mingw32-strip REQUIRED)
get_target_property(windows_install_dir quillow-stamp QUILLOW_WINDOWS_INSTALL_DIR)
install(CODE "quillow_install_stripped(\"${QUILLOW_WINDOWS_PROGRAM}\" \"${windows_install_dir}\"
              \"${MINGW_STRIP}\")")
quillow_system_modules(${PROJECT_SOURCE_DIR} QUILLOW_SYSTEM_MODULES)
foreach(module IN LISTS QUILLOW_SYSTEM_MODULES)
  quillow_install_binary(${module} ${QUILLOW_SYSTEM_INSTALL_DIR})
endforeach()

# The desktop entry: windows of class "Quillow" get its name and icon.
install(FILES ${PROJECT_SOURCE_DIR}/res/quillow.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon in the hicolor theme's sizes, drawn from the program's own icon.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(icons)
foreach(size 16 32 64 128 256)
  set(icon ${PROJECT_BINARY_DIR}/icons/${size}x${size}/quillow.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/res/icon_png.py ${PROJECT_SOURCE_DIR}/res/quillow.ico
            ${size} ${icon}
    DEPENDS ${PROJECT_SOURCE_DIR}/res/icon_png.py ${PROJECT_SOURCE_DIR}/res/quillow.ico
    VERBATIM)
  list(APPEND icons ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Man pages, compressed as Debian keeps them.
configure_file(${PROJECT_SOURCE_DIR}/docs/man/quillow.1.in ${PROJECT_BINARY_DIR}/man/quillow.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/docs/man/quillow-stamp.1 ${PROJECT_BINARY_DIR}/man/quillow-stamp.1 COPYONLY)
set(man_pages)
foreach(page quillow.1 quillow-stamp.1)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/man/${page}
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
    VERBATIM)
  list(APPEND man_pages ${PROJECT_BINARY_DIR}/man/${page}.gz)
endforeach()
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_target(quillow-install-files ALL DEPENDS ${icons} ${man_pages})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillow)

include(${CMAKE_CURRENT_LIST_DIR}/Package.cmake)
