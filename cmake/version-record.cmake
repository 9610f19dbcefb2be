# Who makes the programs and which product they belong to, beside the
# project's version: the version records of the programs, the .deb and the
# Windows installer all take them from here.
set(DUVID_COMPANY_NAME "Vexo")
set(DUVID_PRODUCT_NAME "Tarvik Serial Dallas Setup Utility")

# The string entries of a program's version record: the company, product
# and versions are the project's, the rest the program's own.
#   duvid_version_strings(OUT DESCRIPTION INTERNAL_NAME ORIGINAL_FILENAME)
function(duvid_version_strings out description internal_name original_filename)
  set(${out}
    "CompanyName=${DUVID_COMPANY_NAME}"
    "FileDescription=${description}"
    "FileVersion=${PROJECT_VERSION}"
    "InternalName=${internal_name}"
    "OriginalFilename=${original_filename}"
    "ProductName=${DUVID_PRODUCT_NAME}"
    "ProductVersion=${PROJECT_VERSION}"
    PARENT_SCOPE)
endfunction()

# An object library NAME holding a VERSIONINFO resource with the project's
# version and the entries given (from duvid_version_strings), compiled by
# windres; linked into the Windows executable that carries it.
#   duvid_version_resource(NAME ENTRY...)
function(duvid_version_resource name)
  string(REPLACE "." "," DUVID_VERSION_COMMAS "${PROJECT_VERSION}")
  set(DUVID_VERSION_RC_STRINGS)
  foreach(entry ${ARGN})
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} key)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${entry}" ${after} -1 value)
    string(APPEND DUVID_VERSION_RC_STRINGS "      VALUE \"${key}\", \"${value}\"\n")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/shell/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
  add_library(${name} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
endfunction()
