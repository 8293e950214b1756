#! --debug --batch --break done debug_lab.elf
#= 4
# The points: set, listed, disabled, deleted; breakpoints on a line, a
# label with an offset and an address, watchpoints of each access.
b debug_lab.s:28
b loop+5
b *8029
tbreak add
watch total
rwatch table+1
awatch table+2
disable 6 7
info breakpoints
info watchpoints
enable 6 7
r
c
c
c
c
disable 6 7
c
enable 7
c
delete 2 3 6 7 8
condition 1 X == 2003
info breakpoints
condition 1
delete 4
input hello\rq
c
delete
info breakpoints
