#!/bin/sh
# Puts the translation in this folder into test.gba, the routine of every run:
#   1. test.gba is restored from clean.gba (which is never written), so that nothing of an
#      earlier run stays in the image, and the earlier run's translation.bps and log.txt are
#      moved into the folder previous, so that a routine that stops leaves no patch or log
#      that does not belong to the images beside it;
#   2. qv_insert --check looks at the whole project without changing test.gba, and the routine
#      stops here, showing what it found, when it finds anything (the warnings that
#      qv_project.txt accepts do not stop it);
#   3. qv_insert inserts, and its log is kept in log.txt;
#   4. qv_insert --patch makes translation.bps, the patch from clean.gba to test.gba, which is
#      what a translation is released as.
# It works on the folder it stands in, or on the folder given as its argument, and finds
# qv_insert beside itself.
here=$(cd "$(dirname "$0")" && pwd) || exit 1
tool="$here/qv_insert"
project=${1:-$here}
if [ ! -x "$tool" ]; then
  echo "There is no qv_insert in $here: put the program beside this script."
  exit 1
fi
cd "$project" || exit 1
if [ ! -f "clean.gba" ]; then
  echo "There is no clean.gba in $(pwd): put a clean copy of the game image there, named clean.gba."
  exit 1
fi
cp "clean.gba" "test.gba" || exit 1
for file in translation.bps log.txt; do
  if [ -e "$file" ]; then
    mkdir -p previous && mv -f "$file" "previous/$file" || exit 1
    echo "The earlier run's $file is moved to $(pwd)/previous/$file."
  fi
done
echo "Checking the project in $(pwd) ..."
if ! "$tool" --check; then
  echo
  echo "The check found the problems shown above: fix them, then run this again."
  echo "test.gba is the clean image; nothing was inserted."
  exit 1
fi
echo
echo "Inserting ..."
if ! "$tool" > "log.txt"; then
  cat "log.txt"
  echo "The insertion failed (see log.txt): do not use test.gba."
  exit 1
fi
echo
echo "Making the patch ..."
if ! "$tool" --patch; then
  echo "The patch could not be made (see above); test.gba holds the translation."
  exit 1
fi
echo "Done: test.gba holds the translation, and the log is in log.txt."
echo "To release the translation, share this patch, not test.gba:"
echo "  $(pwd)/translation.bps"
echo "Each player applies it to their own clean copy of the game, the same as your clean.gba."
