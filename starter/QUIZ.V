' QUIZ.V - a small quiz: three questions and a score. Each score is added
' to QUIZ.TXT in the Main folder, and the caller is congratulated by a
' program. A caller's text (here the handle) reaches a command only through
' !42, which quotes X for the shell.
cls
print !35; "A small quiz"; !30
print
S = 0
print "1. What do callers reach a board like this one with today?"
rr A, "ABC", "   A) telnet  B) a fax machine  C) a pager : "
if A = "A" then S = S + 1
print
print "2. How many bits does a byte hold?"
rr A, "ABC", "   A) 7  B) 8  C) 16 : "
if A = "B" then S = S + 1
print
print "3. Which key answers a Yes/No prompt with its default?"
rr A, "ABC", "   A) Escape  B) Space  C) Enter : "
if A = "C" then S = S + 1
print
print "You scored "; S; " of 3."
open "QUIZ.TXT", "A"
write !14 % " " % !51 % " " % S
close
if S < 3 then goto DONE
X = !51
shell "printf 'Full marks, %s!' " % !42
DONE:
pause
