' GREETING.V - the caller's statistics, shown as a greeting.
' To greet every caller at logon, make START.V call it:  call GREETING
cls
print !35; "Welcome back, "; !51; "!"; !30
print
print "This is your call number "; !69; " to "; !19; "."
print "Your last call was on "; !73; ", and you have been online "; !70; " minutes in all."
print "Messages posted: "; !79; "   Files downloaded: "; !74; "   Files uploaded: "; !76
print "Minutes left for this call: "; !72
print
pause
