# The header-only libraries for a cross-build (cmake/mingw-w64-x86_64.cmake):
# Debian installs them in the host's /usr/include, which a cross compiler must
# not search, since the host's C library lives there too. A folder of the
# build holds links to those three alone, behind the targets and the variable
# that the find_package and find_path calls of cli/ and suite/ would set;
# finding them defined, those calls take them as they are.
set(header_dir ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_dir})
foreach(library CLI nlohmann toml++)
  if(NOT EXISTS /usr/include/${library})
    message(FATAL_ERROR "/usr/include/${library} is missing: bash scripts/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${library} ${header_dir}/${library} SYMBOLIC)
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                                                                          ${header_dir})
set(TOMLPLUSPLUS_INCLUDE_DIR ${header_dir} CACHE PATH "toml++'s headers" FORCE)
