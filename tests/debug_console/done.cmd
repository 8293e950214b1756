#! --debug --batch debug_lab.elf
#= 0
input q
b loop if X == 2003
r
p/x A
x/4xb total
n
s
finish
bt
rsi
info registers
display X
c
q
