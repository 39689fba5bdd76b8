# Builds the built-in web interface archive: the sources of resources/http plus the files of the
# installed web packages (typefaces in "fonts/", scripts and the jQuery UI style in "lib/"), zipped
# with entries relative to the web folder. Fails when a file the page loads is not in the archive,
# so a failed package install never ships a dead main screen.
#
# cmake -DSOURCE=<resources/http> -DPACKAGES=<node_modules> -DSTAGING=<folder> -DARCHIVE=<zip>
#       -P BuildWebArchive.cmake
file(REMOVE_RECURSE "${STAGING}")
file(COPY "${SOURCE}/" DESTINATION "${STAGING}")

function(copy_if_present from to)
  if(EXISTS "${from}")
    file(COPY "${from}" DESTINATION "${STAGING}/${to}")
  endif()
endfunction()

set(fira "${PACKAGES}/@fontsource/fira-sans-condensed/files")
foreach(weight 300 400 600)
  foreach(subset latin cyrillic)
    copy_if_present("${fira}/fira-sans-condensed-${subset}-${weight}-normal.woff2" fonts)
  endforeach()
endforeach()
copy_if_present("${PACKAGES}/jquery/dist/jquery.min.js" lib)
copy_if_present("${PACKAGES}/jquery-ui/dist/jquery-ui.min.js" lib)
copy_if_present("${PACKAGES}/jquery-ui/dist/themes/base/jquery-ui.min.css" lib)
copy_if_present("${PACKAGES}/jquery-ui/dist/themes/base/images" lib)
copy_if_present("${PACKAGES}/hammerjs/hammer.min.js" lib)

# Every local file named by index.html (src, href) and by the style sheets (url()) must be there.
set(missing "")
function(check_references file pattern)
  file(READ "${file}" text)
  string(REGEX REPLACE "url\\(\"?data:[^)]*\\)" "" text "${text}")
  string(REPLACE ";" "," text "${text}")
  get_filename_component(folder "${file}" DIRECTORY)
  string(REGEX MATCHALL "${pattern}" references "${text}")
  foreach(reference IN LISTS references)
    string(REGEX REPLACE "${pattern}" "\\1" target "${reference}")
    string(REGEX REPLACE "[?#].*$" "" target "${target}")
    if(target STREQUAL "" OR target MATCHES "^[a-zA-Z]+:" OR target MATCHES "^#")
      continue()
    endif()
    if(NOT EXISTS "${folder}/${target}")
      file(RELATIVE_PATH shown "${STAGING}" "${file}")
      list(APPEND missing "${target} (named by ${shown})")
    endif()
  endforeach()
  set(missing "${missing}" PARENT_SCOPE)
endfunction()
check_references("${STAGING}/index.html" "src=\"([^\"]*)\"")
check_references("${STAGING}/index.html" "href=\"([^\"]*)\"")
file(GLOB_RECURSE style_sheets "${STAGING}/*.css")
foreach(sheet IN LISTS style_sheets)
  check_references("${sheet}" "url\\(\"?([^\")]*)\"?\\)")
endforeach()
if(missing)
  string(REPLACE ";" "\n  " listed "${missing}")
  message(FATAL_ERROR "The web interface would miss files it loads (were the web packages installed?):\n  ${listed}")
endif()

file(GLOB_RECURSE entries RELATIVE "${STAGING}" "${STAGING}/*")
list(SORT entries)
file(REMOVE "${ARCHIVE}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ARCHIVE}" --format=zip -- ${entries}
                WORKING_DIRECTORY "${STAGING}" RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "The web interface archive could not be written: ${ARCHIVE}")
endif()
