# The header-only libraries that duvid uses: nlohmann-json and CLI11, from
# Debian's packages. A native build finds their CMake packages. A cross
# build cannot take those: they name /usr/include, and the host's C library
# headers there would shadow the target's. It gets a folder of its own that
# links to the two libraries' header folders only.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json REQUIRED)
  find_package(CLI11 REQUIRED)
  return()
endif()

set(DUVID_HOST_INCLUDE_DIR /usr/include CACHE PATH
  "Where the host's packages put the header-only libraries, for a cross build")
set(duvid_header_libraries "${CMAKE_BINARY_DIR}/header-libraries")
file(MAKE_DIRECTORY "${duvid_header_libraries}")
foreach(entry "nlohmann_json::nlohmann_json=nlohmann/json.hpp" "CLI11::CLI11=CLI/CLI.hpp")
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 target)
  list(GET entry 1 header)
  if(NOT EXISTS "${DUVID_HOST_INCLUDE_DIR}/${header}")
    message(FATAL_ERROR "${target}: ${DUVID_HOST_INCLUDE_DIR}/${header} is missing (scripts/install-deps installs it)")
  endif()
  get_filename_component(folder "${header}" DIRECTORY)
  file(CREATE_LINK "${DUVID_HOST_INCLUDE_DIR}/${folder}" "${duvid_header_libraries}/${folder}" SYMBOLIC)
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${duvid_header_libraries}")
  endif()
endforeach()
