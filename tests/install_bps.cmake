# The patch tests' fixture: installs the npm package bps 2.0.1, an independent BPS
# implementation, into INTO (a folder of the build) with NPM, unless it is there already.
# Run with NPM, NODE and INTO set; fails when npm or node is missing, so that the patch tests
# never pass without their second opinion.
if(NOT NPM OR NOT NODE)
  message(FATAL_ERROR "The patch tests need node and npm (Debian: apt-get install nodejs npm)")
endif()
set(manifest ${INTO}/node_modules/bps/package.json)
if(EXISTS ${manifest})
  file(READ ${manifest} text)
  string(JSON version GET "${text}" version)
  if(version STREQUAL "2.0.1")
    return()
  endif()
endif()
file(MAKE_DIRECTORY ${INTO})
execute_process(
  COMMAND ${NPM} install --prefix ${INTO} --no-save --no-audit --no-fund --no-package-lock bps@2.0.1
  COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS ${manifest})
  message(FATAL_ERROR "npm did not install bps into ${INTO}")
endif()
