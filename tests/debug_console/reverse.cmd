#! --debug --batch debug_lab.elf
#= 0
# Going back: instructions, lines, over calls, to breakpoints and watched
# bytes, and to the beginning of the recording.
rsi
b add
r
c
c
rsi
rsi 3
reverse-step
reverse-next
rs
rn
rc
rc
delete
watch total:2
c
c
c
rc
rsi
rc
delete
rc
si
n
n
reverse-continue
