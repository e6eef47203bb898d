dbgroup "A"
db 1
buffer append, "hi"
save "All", 0, "", 1, "T", 0, ""
load 1
print !100, !101, !22
search 1, 3, "t"
dbflag 1, ON
addcount 1
displaytext 1
del 1
setemail
load 1
