A = 1
TOP:
do I, 1, 3
print I; " "; A
loop
if A < 5 then goto top2
TOP2:
A = A + 1
if A < 3 goto TOP
