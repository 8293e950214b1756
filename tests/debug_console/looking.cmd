#! --debug --batch debug_lab.elf
#= 0
# Looking at the program stopped in the subroutine on the second pass.
b add
r
c
print A
p B
p/x D
p/d X
p/u X
p/c 41
p/t B
p total
x/6xb table
x/3xh table
x/2db table
x/4ub table
x/2cb message
x/2tb table
x/4i pc
x
x/2xb
display X
display/x B
info display
bt
up
info frame
down
frame 1
frame
list
list
list 10
list add
info symbol 8045
info symbol 1200
info line loop
info line debug_lab.s:46
disassemble add
disassemble
info registers
info registers a x ccr e
si
undisplay 1
si
undisplay
si
