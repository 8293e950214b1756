# m68hc11_program(NAME SOURCE [TEXT addr] [VECTORS addr] [BSS addr] [OUTDIR dir] [TARGET target] [MAP]
#                 [PARTS source...])
# assembles SOURCE into OUTDIR/NAME.elf, NAME.s19 and NAME.lst (OUTDIR defaults
# to the current binary folder), with the code at TEXT (default 0x8000) and the
# .vectors section at VECTORS (default 0xfffe, the reset vector alone), .bss at
# BSS (default: where the linker puts it). PARTS are further sources linked
# after SOURCE (from the same folder). The
# build target is TARGET, or NAME_program. MAP also writes the pair that the
# desktop program opens together from its command line: NAME.S19 and its
# listing NAME.MAP. The ELF file carries the DWARF line table; the assembler
# runs in the source's folder and is given its bare name, so the table names
# the file as a user would (prog.s) and the compilation directory finds it.
function(m68hc11_program name source)
  cmake_parse_arguments(P "MAP" "TEXT;VECTORS;BSS;OUTDIR;TARGET" "PARTS" ${ARGN})
  if("${P_TEXT}" STREQUAL "")
    set(P_TEXT 0x8000)
  endif()
  if(NOT P_VECTORS)
    set(P_VECTORS 0xfffe)
  endif()
  if(NOT P_OUTDIR)
    set(P_OUTDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_filename_component(src ${source} ABSOLUTE)
  get_filename_component(src_dir ${src} DIRECTORY)
  get_filename_component(src_name ${src} NAME)
  set(obj ${P_OUTDIR}/${name}.o)
  set(elf ${P_OUTDIR}/${name}.elf)
  set(s19 ${P_OUTDIR}/${name}.s19)
  set(lst ${P_OUTDIR}/${name}.lst)
  set(outputs ${elf} ${s19} ${lst})
  set(bss)
  if(P_BSS)
    set(bss -Tbss ${P_BSS})
  endif()
  set(part_objs)
  set(part_commands)
  set(part_sources)
  foreach(part ${P_PARTS})
    get_filename_component(part_path ${part} ABSOLUTE BASE_DIR ${src_dir})
    file(RELATIVE_PATH part_name ${src_dir} ${part_path})
    get_filename_component(part_we ${part} NAME_WE)
    set(part_obj ${P_OUTDIR}/${name}_${part_we}.o)
    list(APPEND part_objs ${part_obj})
    list(APPEND part_sources ${part_path})
    list(APPEND part_commands COMMAND ${M68HC11_AS} -m68hc11 --gdwarf-2 -o ${part_obj} ${part_name})
  endforeach()
  set(copies)
  if(P_MAP)
    list(APPEND outputs ${P_OUTDIR}/${name}.S19 ${P_OUTDIR}/${name}.MAP)
    set(copies COMMAND ${CMAKE_COMMAND} -E copy ${s19} ${P_OUTDIR}/${name}.S19
               COMMAND ${CMAKE_COMMAND} -E copy ${lst} ${P_OUTDIR}/${name}.MAP)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${P_OUTDIR}
    COMMAND ${M68HC11_AS} -m68hc11 --gdwarf-2 -al=${lst} -o ${obj} ${src_name}
    ${part_commands}
    COMMAND ${M68HC11_LD} -m m68hc11elf -e ${P_TEXT} -Ttext ${P_TEXT} ${bss} --section-start .vectors=${P_VECTORS}
            -o ${elf} ${obj} ${part_objs}
    COMMAND ${M68HC11_OBJCOPY} -O srec ${elf} ${s19}
    ${copies}
    DEPENDS ${src} ${part_sources}
    WORKING_DIRECTORY ${src_dir}
    COMMENT "Assembling ${name}"
    VERBATIM)
  if(NOT P_TARGET)
    set(P_TARGET ${name}_program)
  endif()
  add_custom_target(${P_TARGET} ALL DEPENDS ${outputs})
endfunction()
