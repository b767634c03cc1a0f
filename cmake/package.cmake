# The release packages: `cmake --workflow --preset package` makes, in the build folder,
#   qv_insert-VERSION-windows.zip: qv_insert.exe (static), insert.bat, the translators' README and the
#                                  example project with its clean.gba, a stand-in for the game;
#   qv_insert-VERSION-linux.tar.gz: qv_insert (static), insert.sh and the same files.
# Each unpacks into a folder of its own name that is a ready project: run the routine there.
if(NOT QV_WINDOWS_PROGRAM)
  message(FATAL_ERROR "The packages need the Windows program: install MinGW-w64 (apt-get install g++-mingw-w64-x86-64)")
endif()

# The example's image, which stands in for the game: 8 MiB of FF, as erased flash, with the
# original script and its pointers that examples/clean_game.bytes lists; the routine copies it
# to test.gba before each run.
set(QV_PACKAGE_IMAGE ${CMAKE_BINARY_DIR}/package/clean.gba)
add_custom_command(OUTPUT ${QV_PACKAGE_IMAGE}
  COMMAND $<TARGET_FILE:make_example_image> ${PROJECT_SOURCE_DIR}/examples/clean_game.bytes ${QV_PACKAGE_IMAGE}
  DEPENDS make_example_image ${PROJECT_SOURCE_DIR}/examples/clean_game.bytes
  VERBATIM)
add_custom_target(package_image ALL DEPENDS ${QV_PACKAGE_IMAGE})

# The translators' README: the repository README's part for them, as text; CR LF for Windows.
foreach(component linux windows)
  set(crlf OFF)
  if(component STREQUAL "windows")
    set(crlf ON)
  endif()
  set(readme ${CMAKE_BINARY_DIR}/package/${component}/README.txt)
  add_custom_command(OUTPUT ${readme}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/README.md -DOUTPUT=${readme} -DCRLF=${crlf}
            -P ${CMAKE_CURRENT_LIST_DIR}/translators_readme.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/translators_readme.cmake
    VERBATIM)
  list(APPEND QV_PACKAGE_READMES ${readme})
  set(QV_README_${component} ${readme})
endforeach()
add_custom_target(package_readmes ALL DEPENDS ${QV_PACKAGE_READMES})

file(GLOB QV_EXAMPLE_FILES ${PROJECT_SOURCE_DIR}/examples/project/*)
foreach(component linux windows)
  install(FILES ${QV_README_${component}} ${QV_EXAMPLE_FILES} ${QV_PACKAGE_IMAGE} DESTINATION . COMPONENT ${component})
endforeach()
install(TARGETS qv_insert RUNTIME DESTINATION . COMPONENT linux)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/examples/insert.sh DESTINATION . COMPONENT linux)
install(PROGRAMS ${QV_WINDOWS_EXE} ${PROJECT_SOURCE_DIR}/examples/insert.bat DESTINATION . COMPONENT windows)

set(CPACK_PACKAGE_NAME qv_insert)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_LINUX_FILE_NAME qv_insert-${PROJECT_VERSION}-linux)
set(CPACK_ARCHIVE_WINDOWS_FILE_NAME qv_insert-${PROJECT_VERSION}-windows)
# Which component goes into which archive is chosen by the package presets.
set(CPACK_COMPONENTS_ALL linux windows)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package_names.cmake.in ${CMAKE_BINARY_DIR}/package_names.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package_names.cmake)
include(CPack)
