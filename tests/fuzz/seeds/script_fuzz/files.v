open "notes.txt", "O"
write "one"
close
open "notes.txt", "I"
read A
read B
close
checkfile C, "notes.txt"
findfirst D, "*.*"
findnext E
kill "notes.txt"
open "../x", "A"
