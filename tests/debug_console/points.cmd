#! --debug --batch --break done debug_lab.elf
#= 4
# The points: set, listed, disabled, deleted; breakpoints on a line, a
# label with an offset and an address, watchpoints of each access.
b debug_lab.s:28
b loop+2
b *8029
tbreak add
watch total
rwatch table+1
awatch table+2
info breakpoints
info watchpoints
r
c
c
c
c
disable 6 7
c
info breakpoints
enable 7
c
delete 2 3 6 7
condition 1 X == 2003
info breakpoints
condition 1
delete 4 8
input hello\rq
c
info breakpoints
delete
info breakpoints
