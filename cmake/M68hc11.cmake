# m68hc11_program(NAME SOURCE [TEXT addr] [VECTORS addr] [OUTDIR dir] [TARGET target] [MAP])
# assembles SOURCE into OUTDIR/NAME.s19 and NAME.lst (OUTDIR defaults to the
# current binary folder), with the code at TEXT (default 0x8000) and the
# .vectors section at VECTORS (default 0xfffe, the reset vector alone). The
# build target is TARGET, or NAME_program. MAP also writes the pair that the
# desktop program opens together from its command line: NAME.S19 and its
# listing NAME.MAP.
function(m68hc11_program name source)
  cmake_parse_arguments(P "MAP" "TEXT;VECTORS;OUTDIR;TARGET" "" ${ARGN})
  if(NOT P_TEXT)
    set(P_TEXT 0x8000)
  endif()
  if(NOT P_VECTORS)
    set(P_VECTORS 0xfffe)
  endif()
  if(NOT P_OUTDIR)
    set(P_OUTDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_filename_component(src ${source} ABSOLUTE)
  set(obj ${P_OUTDIR}/${name}.o)
  set(elf ${P_OUTDIR}/${name}.elf)
  set(s19 ${P_OUTDIR}/${name}.s19)
  set(lst ${P_OUTDIR}/${name}.lst)
  set(outputs ${s19} ${lst})
  set(copies)
  if(P_MAP)
    list(APPEND outputs ${P_OUTDIR}/${name}.S19 ${P_OUTDIR}/${name}.MAP)
    set(copies COMMAND ${CMAKE_COMMAND} -E copy ${s19} ${P_OUTDIR}/${name}.S19
               COMMAND ${CMAKE_COMMAND} -E copy ${lst} ${P_OUTDIR}/${name}.MAP)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${P_OUTDIR}
    COMMAND ${M68HC11_AS} -m68hc11 -al=${lst} -o ${obj} ${src}
    COMMAND ${M68HC11_LD} -m m68hc11elf -e ${P_TEXT} -Ttext ${P_TEXT} --section-start .vectors=${P_VECTORS} -o ${elf} ${obj}
    COMMAND ${M68HC11_OBJCOPY} -O srec ${elf} ${s19}
    ${copies}
    DEPENDS ${src}
    COMMENT "Assembling ${name}"
    VERBATIM)
  if(NOT P_TARGET)
    set(P_TARGET ${name}_program)
  endif()
  add_custom_target(${P_TARGET} ALL DEPENDS ${outputs})
endfunction()
