#! --debug --batch debug_lab.elf
#= 0
# Every line is refused with a message and the session goes on.
foo
step-into
b nowhere if A
re
info
info nothing
help nothing
b nowhere
b 2000
b loop if
tbreak no:such
watch
dprintf loop
dprintf loop,A={A}
dprintf loop,""
delete 9
delete x
disable 0
enable 99
condition
condition 7 A
ignore 1
ignore 1 2
p
p/q A
p/x
x/4zb total
x/0xb total
x/99999xb total
display/y A
undisplay 3
si x
si 0
s -1
n 99999999999999999999
finish
frame 3
up
down
list 999
info registers Q
info symbol
info line nowhere
set
set var
set var A
set var A = 100
set var total = 100
set var 1000 = 1
set $Q = 1
set board pdp11
set max-cycles lots
set sci tty maybe
set sci
load
load /nonexistent/prog.s19
save
restore /nonexistent/snap.bin
input
input \
input \q
input \x4
run/x
advance
until nowhere
p/x A
