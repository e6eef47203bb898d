SELF:
gosub SELF
call FUZZ
rs A, "x"
getyn B
pause
rr C, "AB", "?"
exit
