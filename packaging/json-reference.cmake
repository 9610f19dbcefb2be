# Writes the reference of duvid's JSON output for the package's doc folder:
# the README's sections on the JSON output, profiles and the trace (from
# "### JSON output" to the next section of the first two levels), so the
# two cannot drift apart.
#   cmake -DREADME=README.md -DOUTPUT=json-output.md [-DSCHEMA_PLACE=...] -P json-reference.cmake
# SCHEMA_PLACE says where the package puts the schema files.
if(NOT SCHEMA_PLACE)
  set(SCHEMA_PLACE "/usr/share/duvidsetup/schema/")
endif()
file(READ "${README}" readme)
string(FIND "${readme}" "\n### JSON output\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no section \"### JSON output\"")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "\n## " end)
if(NOT end EQUAL -1)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${rest}" 0 ${end} rest)
endif()
file(WRITE "${OUTPUT}"
  "# duvid: JSON output, profiles and trace\n\n"
  "The reference of `duvid --json`, version 2, as the README of DuvidSetup gives it. The\n"
  "JSON Schema files that it names are installed in ${SCHEMA_PLACE}.\n\n"
  "${rest}")
