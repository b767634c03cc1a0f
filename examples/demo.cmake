# The demo: `cmake --workflow --preset demo` runs the example project as a translator would, in
# build/default/demo, and shows what happened. Run by the demo target with QV_INSERT,
# MAKE_EXAMPLE_IMAGE, DUMP_BYTES, EXAMPLES and DEMO set.
function(step text)
  message("")
  message("${text}")
endfunction()

# A project folder as the Linux package has it: the program and the routine beside the files.
function(make_project folder)
  file(REMOVE_RECURSE ${folder})
  file(COPY ${EXAMPLES}/project/ DESTINATION ${folder})
  file(COPY ${QV_INSERT} ${EXAMPLES}/insert.sh DESTINATION ${folder})
  execute_process(COMMAND ${MAKE_EXAMPLE_IMAGE} ${EXAMPLES}/clean_game.bytes ${folder}/clean.gba
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

make_project(${DEMO}/example)
make_project(${DEMO}/mistake)
# COPY_FILE, not COPY: COPY skips a file whose time is the same as the one it replaces, as in a
# fresh clone, where the example's script and the mistake's have the same time.
file(COPY_FILE ${EXAMPLES}/mistake/qv_script_eng.txt ${DEMO}/mistake/qv_script_eng.txt)

step("1. The example project is in ${DEMO}/example. Its clean.gba stands in for the game: 8 MiB
   of FF with the game's original script, its pointers and the graphics after it laid in
   (examples/clean_game.bytes lists them), so the check can show the script's room in it.
   Its routine, insert.sh, restores test.gba from clean.gba, checks the project with
   qv_insert --check, inserts only when the check finds nothing, and then makes the patch to
   release, translation.bps, with qv_insert --patch:")
execute_process(COMMAND sh insert.sh WORKING_DIRECTORY ${DEMO}/example RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The example project's routine failed.")
endif()

step("2. The log of that insertion, in log.txt: one line per script text with the pointer slots
   it set (an empty entry has none):")
file(READ ${DEMO}/example/log.txt log)
message("${log}")

step("3. What the insertion wrote into test.gba:")
execute_process(COMMAND ${DUMP_BYTES} ${DEMO}/example/test.gba ${EXAMPLES}/expected.bytes)

step("4. The same project with a deliberate mistake in its script (examples/mistake), in
   ${DEMO}/mistake. The check finds it, says where, and the routine stops before inserting:")
execute_process(COMMAND sh insert.sh WORKING_DIRECTORY ${DEMO}/mistake RESULT_VARIABLE status)
if(status EQUAL 0)
  message(FATAL_ERROR "The check did not find the deliberate mistake.")
endif()
