@echo off
rem Puts the translation in this folder into test.gba, the routine of every run:
rem   1. test.gba is restored from clean.gba (which is never written), so that nothing of an
rem      earlier run stays in the image, and the earlier run's translation.bps and log.txt
rem      are moved into the folder previous, so that a routine that stops leaves no patch or
rem      log that does not belong to the images beside it;
rem   2. qv_insert --check looks at the whole project without changing test.gba, and the
rem      routine stops here, showing what it found, when it finds anything (the warnings
rem      that qv_project.txt accepts do not stop it);
rem   3. qv_insert inserts, and its log is kept in log.txt;
rem   4. qv_insert --patch makes translation.bps, the patch from clean.gba to test.gba, which
rem      is what a translation is released as.
rem Double-click it: it works on the folder it stands in (or on a folder given as its
rem argument), and finds qv_insert.exe beside itself.
setlocal
set "tool=%~dp0qv_insert.exe"
set "project=%~dp0"
if not "%~1"=="" set "project=%~1"
if not exist "%tool%" (
  echo There is no qv_insert.exe in %~dp0: put the program beside this file.
  goto failed
)
cd /d "%project%"
if errorlevel 1 goto failed
if not exist "clean.gba" (
  echo There is no clean.gba in %CD%: put a clean copy of the game image there, named clean.gba.
  goto failed
)
copy /y "clean.gba" "test.gba" >nul
if errorlevel 1 goto failed
for %%f in (translation.bps log.txt) do (
  if exist "%%f" (
    if not exist "previous" mkdir "previous"
    move /y "%%f" "previous\%%f" >nul
    if errorlevel 1 goto failed
    echo The earlier run's %%f is moved to %CD%\previous\%%f.
  )
)
echo Checking the project in %CD% ...
"%tool%" --check
if errorlevel 1 (
  echo.
  echo The check found the problems shown above: fix them, then run this again.
  echo test.gba is the clean image; nothing was inserted.
  goto failed
)
echo.
echo Inserting ...
"%tool%" > "log.txt"
if errorlevel 1 (
  type "log.txt"
  echo The insertion failed ^(see log.txt^): do not use test.gba.
  goto failed
)
echo.
echo Making the patch ...
"%tool%" --patch
if errorlevel 1 (
  echo The patch could not be made ^(see above^); test.gba holds the translation.
  goto failed
)
echo Done: test.gba holds the translation, and the log is in log.txt.
echo To release the translation, share this patch, not test.gba:
echo   %CD%\translation.bps
echo Each player applies it to their own clean copy of the game, the same as your clean.gba.
pause
exit /b 0
:failed
pause
exit /b 1
