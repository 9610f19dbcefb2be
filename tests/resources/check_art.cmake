# Draws the artwork afresh and compares it byte for byte with the committed files.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make-art failed: ${rc}")
endif()
foreach(name duvid.ico logo.bmp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${ART}/${name}" "${OUT}/${name}"
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "resources/art/${name} differs from what resources/make-art draws")
  endif()
endforeach()
