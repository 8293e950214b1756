#! --debug --batch debug_lab.elf
#= 3
# Forward: from the reset, by lines, instructions, calls and places.
si
si 3
s
n 2
b add
r
bt
finish
ni
c 2
delete
until loop
advance 8029
s
s 4
reset
until 8029
kill
b 2001
set max-cycles 500
r
