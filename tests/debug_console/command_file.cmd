#! --debug --batch -x {here}/command_file.x debug_lab.elf
#= 4
# After the command file, which stopped at its first failing command, the
# commands piped in; the exit status is the breakpoint's.
p X
