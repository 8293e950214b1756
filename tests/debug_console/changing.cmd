#! --debug --batch debug_lab.elf
#= 0
# Changing registers, flags, memory and the machine; the SCI both ways.
b loop
r
set $A = 3f
set var B = 5
set X = 2002
set var CCR.N = 1
info registers A B X CCR
set var total:2 = 1234
set var [X] = 7
set var *table = 9
x/6xb table
set var total = 0
x/2xh total
set board evb
set board teach
save snap.bin
set var table = ee
x/1xb table
restore snap.bin
x/1xb table
delete
set sci tty off
input ab\x63\n
set max-cycles 20000
c
set max-cycles 0
input \\z\tq
c
load debug_lab.s19
info breakpoints
input q
c
