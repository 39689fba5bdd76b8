# Installs the pinned web packages (resources/web-packages: package.json and its lock file) into
# the build tree. The download cache lives in the build tree too, so a later install (after a
# change of the lock file or a clean of node_modules) works without network. Without npm or
# network the build goes on and the web interface goes without those files.
#
# cmake -DSOURCE=<package folder> -DTARGET=<build folder> -DSTAMP=<file> -P InstallWebPackages.cmake
file(COPY "${SOURCE}/package.json" "${SOURCE}/package-lock.json" DESTINATION "${TARGET}")
find_program(NPM npm)
if(NPM)
  set(arguments ci --no-audit --no-fund --ignore-scripts --cache "${TARGET}/npm-cache")
  execute_process(COMMAND "${NPM}" ${arguments} --offline WORKING_DIRECTORY "${TARGET}"
                  RESULT_VARIABLE offline OUTPUT_QUIET ERROR_QUIET)
  if(NOT offline EQUAL 0)
    execute_process(COMMAND "${NPM}" ${arguments} WORKING_DIRECTORY "${TARGET}" RESULT_VARIABLE online
                    OUTPUT_QUIET TIMEOUT 600)
  endif()
endif()
if(NOT NPM OR (NOT offline EQUAL 0 AND NOT online EQUAL 0))
  message(WARNING "The web packages could not be installed; the built-in web interface goes without them.")
endif()
file(TOUCH "${STAMP}")
