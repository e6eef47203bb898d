English
~1
5Hello %handle<
~2
"Quoted <"

~600
dropped
~0
rest
