@ECHO OFF
REM k7tune's boot floppy: the first boot saves CMOS to A:\BEFORE.TXT (never
REM over one saved before), and every boot shows what to type. A BEFORE.TXT
REM that is no backup of this board (a directory, a file that is no whole
REM dump, a dump of another BIOS or without a version line) is named and
REM left as it is, and nothing saved. It is the FreeDOS floppy's
REM AUTOEXEC.BAT; another DOS's AUTOEXEC.BAT calls it first with START (the
REM backup, no list) and last with TEXT (all of it again, the list below
REM that file's own lines; a backup the first call made is then kept).
REM Once the first backup is there, the guided learning of the tables runs
REM on every boot until learning has ended (in START's call, not TEXT's).
IF EXIST A:\BEFORE.TXT\NUL GOTO ISDIR
IF EXIST A:\BEFORE.TXT GOTO CHECK
A:\K7CMOS.COM /s A:\BEFORE.TXT
IF ERRORLEVEL 1 GOTO FAILED
ECHO This first backup of CMOS is your way back: keep it on this floppy.
GOTO LEARN
:FAILED
ECHO.
ECHO The first backup of CMOS failed, as the line above says. If this
ECHO floppy is write-protected, remove the write protection and reboot.
GOTO UNSAVED
:CHECK
REM Read as K7CMOS /r reads it: 3 for another BIOS's, 2 for no dump.
A:\K7CMOS.COM /c A:\BEFORE.TXT > NUL
IF ERRORLEVEL 3 GOTO OTHER
IF ERRORLEVEL 2 GOTO NODUMP
ECHO A:\BEFORE.TXT holds CMOS as the first boot found it; it stays as it is.
:LEARN
REM K7CMOS /l tells by itself, from the tables, the dumps in A:\LEARN and
REM its marker there, whether this BIOS still needs learning, and asks: 3
REM it could not read or write, 2 it showed the next step itself, 1 not
REM this boot, 0 learning is over.
IF "%1"=="TEXT" GOTO HELP
A:\K7CMOS.COM /l
IF ERRORLEVEL 3 GOTO LFAILED
IF ERRORLEVEL 2 GOTO END
GOTO HELP
:LFAILED
ECHO.
ECHO The learning step failed, as the line above says: it keeps its dumps in
ECHO A:\LEARN\. If this floppy is write-protected, remove the write
ECHO protection and reboot.
GOTO HELP
:ISDIR
ECHO A:\BEFORE.TXT is a directory, not a backup of CMOS.
GOTO MOVE
:NODUMP
ECHO A:\BEFORE.TXT is not a CMOS dump (K7CMOS /c A:\BEFORE.TXT says why).
GOTO MOVE
:OTHER
ECHO A:\BEFORE.TXT is another BIOS's dump (K7CMOS /c A:\BEFORE.TXT names it).
:MOVE
ECHO It is no backup of this board, and nothing was written. Move it away
ECHO (or rename it) and reboot: the next boot saves CMOS as A:\BEFORE.TXT.
:UNSAVED
ECHO Change no setting before A:\BEFORE.TXT is saved.
GOTO END
:HELP
IF "%1"=="START" GOTO END
ECHO.
ECHO k7tune @VERSION@ for ECS K7S5A boards. What to type:
ECHO   K7CMOS /s A:\NOW.TXT      back up CMOS again, to a file of its own
ECHO   K7CMOS /t                 check the tables on this board first
ECHO   K7TUNE /i  or  K7TUNE /m  change the FSB preset or the DRAM timings
ECHO   K7CMOS /c A:\BEFORE.TXT   compare CMOS with the first backup
ECHO   K7CMOS /r A:\BEFORE.TXT   put the first backup back
ECHO   K7TUNE /b                 save the firmware as BIOS.BIN
ECHO Reboot after a change. The manuals on this floppy (K7TUNE.TXT, K7CMOS.TXT,
ECHO TABLES.TXT, SAFETY.TXT) are longer than a screen: read them on another PC.
:END
