' WALL.V - the one-liner wall: the last ten lines callers wrote, then one of
' your own. The lines live in the custom base WALL of topic group W.
dbgroup "W"
db 1
if !94 = "" then goto NOWALL
cls
print !35; "The one-liner wall"; !30
print
N = !95
if N < 1 then print "Nobody has written on the wall yet."
F = N - 9
if F < 1 then F = 1
do I, F, N
load I, /Q
if !22 = "OK" then print !32; !101; !30; ": "; !100
loop
print
getny A, "Write on the wall? "
if A = "N" then goto DONE
rs L, "Your line: "
if L = "" then goto DONE
buffer clear
save "All", 0, "", 0, L, 0, ""
print "Your line is on the wall."
goto DONE
NOWALL:
print "The one-liner wall is not set up on this board."
DONE:
