@echo off
rem Runs the suites of this test kit of the Stelvane Service Pack, from an elevated
rem command prompt: every suite beside this script, or those named (run-tests.cmd
rem SUITE...). Each suite's output and GoogleTest's XML report go into results\,
rem a line per suite, the skipped test cases with their reasons and the counts of
rem test cases to the screen and to results\summary.txt. The exit code is 0 when
rem nothing failed.
"%~dp0kit_runner.exe" %*
exit /b %ERRORLEVEL%
