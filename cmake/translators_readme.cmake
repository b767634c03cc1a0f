# Writes the translators' README of a package: the README's part for them (everything before
# its developers' part, "## Building from source"), without the markers of its tested examples
# nor the names of their folders in the repository (" (examples/free_area)": a package holds the
# example project alone), with CR LF line ends when CRLF is set (the Windows package, for Notepad).
#   cmake -DINPUT=README.md -DOUTPUT=README.txt [-DCRLF=ON] -P translators_readme.cmake
file(READ "${INPUT}" text)
string(FIND "${text}" "\n## Building from source" developers)
if(developers EQUAL -1)
  message(FATAL_ERROR "${INPUT} has no \"## Building from source\" part")
endif()
string(SUBSTRING "${text}" 0 ${developers} text)
string(REGEX REPLACE "<!-- README example:[^\n]*-->\n" "" text "${text}")
string(REGEX REPLACE " \\(examples/[a-z_]+\\)" "" text "${text}")
string(APPEND text "\n")
if(CRLF)
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${OUTPUT}" "${text}")
