# Recompresses a PNG losslessly in place (same pixels, smaller file) with optipng when it is
# installed; without it the file stays as it is. Run with -DPNG=<file> -DOPTIPNG=<program>.
if(NOT OPTIPNG)
  return()
endif()
execute_process(COMMAND ${OPTIPNG} -quiet -o2 -strip all -out ${PNG}.opt ${PNG}
  RESULT_VARIABLE result)
if(result EQUAL 0 AND EXISTS ${PNG}.opt)
  file(RENAME ${PNG}.opt ${PNG})
else()
  file(REMOVE ${PNG}.opt)
  message(WARNING "optipng could not recompress ${PNG}; it ships as packed")
endif()
