# Builds the built-in web interface archive: the sources of resources/http plus the typefaces of
# the installed web packages (in "fonts/"), zipped with entries relative to the web folder.
#
# cmake -DSOURCE=<resources/http> -DPACKAGES=<node_modules> -DSTAGING=<folder> -DARCHIVE=<zip>
#       -P BuildWebArchive.cmake
file(REMOVE_RECURSE "${STAGING}")
file(COPY "${SOURCE}/" DESTINATION "${STAGING}")

set(fira "${PACKAGES}/@fontsource/fira-sans-condensed/files")
foreach(weight 300 400 600)
  foreach(subset latin cyrillic)
    set(font "${fira}/fira-sans-condensed-${subset}-${weight}-normal.woff2")
    if(EXISTS "${font}")
      file(COPY "${font}" DESTINATION "${STAGING}/fonts")
    else()
      message(STATUS "Web font missing, the interface falls back to another: ${font}")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE entries RELATIVE "${STAGING}" "${STAGING}/*")
list(SORT entries)
file(REMOVE "${ARCHIVE}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ARCHIVE}" --format=zip -- ${entries}
                WORKING_DIRECTORY "${STAGING}" RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "The web interface archive could not be written: ${ARCHIVE}")
endif()
