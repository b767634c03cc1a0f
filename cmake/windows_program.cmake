# The Windows program, cross-built with MinGW-w64 inside this build, for the Windows tests and
# the Windows package: <build>/windows/insertion/qv_insert.exe. On when MinGW-w64 is installed
# (QV_WINDOWS_PROGRAM=AUTO).
find_program(QV_MINGW_CXX x86_64-w64-mingw32-g++)
set(QV_WINDOWS_PROGRAM AUTO CACHE STRING "Cross-build the Windows program (AUTO, ON or OFF)")
if(QV_WINDOWS_PROGRAM STREQUAL "AUTO")
  if(QV_MINGW_CXX AND NOT QV_SANITIZE AND NOT QV_FUZZ)
    set(QV_WINDOWS_PROGRAM ON)
  else()
    set(QV_WINDOWS_PROGRAM OFF)
  endif()
endif()
if(NOT QV_WINDOWS_PROGRAM)
  return()
endif()

include(ExternalProject)
set(QV_WINDOWS_BUILD ${CMAKE_BINARY_DIR}/windows)
set(QV_WINDOWS_EXE ${QV_WINDOWS_BUILD}/insertion/qv_insert.exe)
ExternalProject_Add(qv_insert_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${QV_WINDOWS_BUILD}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
    -DQV_BUILD_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target qv_insert hold_file
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${QV_WINDOWS_EXE})
