#! --debug --batch debug_lab.elf
#= 4
# A condition and a hit count decide whether a point stops the run; hits
# are counted and shown.
input q
b loop if X >= 2002
r
p X
info breakpoints
c
delete
b add
ignore 2 2
r
p B
info breakpoints
delete
watch total+1 if [total+1] > 5
r
c
delete
c
delete
dprintf loop,"pass X={X} total={[total+1]}"
b add if B / (X - 2001)
r
