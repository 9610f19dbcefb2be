# Writes the installer's description for wixl, DUVID_MSI_WXS, from
# DuvidSetup.wxs.in beside this file, for the version DUVID_MSI_VERSION
# (four numbers): the names are the project's, the product's code follows
# from the version. Included by CMakeLists.txt beside it for the build's
# version; the upgrade test (test-msi) runs it for other versions:
#   cmake -DDUVID_MSI_VERSION=2.4.0.0 -DDUVID_MSI_WXS=OUT.wxs -P wxs.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/version-record.cmake)

if(NOT DUVID_MSI_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "DUVID_MSI_VERSION=${DUVID_MSI_VERSION} is not a version of four numbers")
endif()
set(duvid_msi_major ${CMAKE_MATCH_1})
set(duvid_msi_minor ${CMAKE_MATCH_2})
set(duvid_msi_build ${CMAKE_MATCH_3})
if(NOT DUVID_MSI_WXS)
  message(FATAL_ERROR "DUVID_MSI_WXS names no file to write")
endif()

# The one code of the product across all its versions, by which a newer
# package finds the installed one and replaces it. Never change it.
set(DUVID_MSI_UPGRADE_CODE 8668C050-A49F-4C6E-9A82-A6BEEBDBC555)
# Each version is a product of its own, with a code of its own, derived from
# the version: the same version always gets the same code.
string(UUID DUVID_MSI_PRODUCT_CODE NAMESPACE ${DUVID_MSI_UPGRADE_CODE}
       NAME "DuvidSetup ${DUVID_MSI_VERSION}" TYPE SHA1 UPPER)
# Windows Installer compares versions by their first three fields only; the
# installed versions that share them with this one (whatever their fourth)
# are those from this build number up to the next, exclusive.
math(EXPR duvid_msi_next_build "${duvid_msi_build} + 1")
set(DUVID_MSI_SAME_BUILD "${duvid_msi_major}.${duvid_msi_minor}.${duvid_msi_build}")
set(DUVID_MSI_NEXT_BUILD "${duvid_msi_major}.${duvid_msi_minor}.${duvid_msi_next_build}")

# The schema files of duvid's JSON output, each a File of the schema
# folder's component (the first is its key), as the stage holds them.
file(GLOB duvid_msi_schemas RELATIVE ${CMAKE_CURRENT_LIST_DIR}/../../schema
     ${CMAKE_CURRENT_LIST_DIR}/../../schema/*.schema.json)
list(SORT duvid_msi_schemas)
list(APPEND duvid_msi_schemas validate.py)
set(DUVID_MSI_SCHEMA_FILES "")
set(duvid_msi_key "KeyPath=\"yes\" ")
foreach(name ${duvid_msi_schemas})
  string(MAKE_C_IDENTIFIER "schema_${name}" id)
  string(APPEND DUVID_MSI_SCHEMA_FILES
         "            <File Id=\"${id}\" Name=\"${name}\" Source=\"schema/${name}\" ${duvid_msi_key}/>\n")
  set(duvid_msi_key "")
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/DuvidSetup.wxs.in ${DUVID_MSI_WXS} @ONLY)
