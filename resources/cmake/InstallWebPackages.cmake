# Installs pinned npm packages (a folder's package.json and its lock file) into the build tree.
# The download cache lives in the build tree too, so a later install (after a change of the lock
# file or a clean of node_modules) works without network. The stamp is written only after an
# install that worked: after a failed one the next build tries again, with nothing to delete.
#
# cmake -DSOURCE=<package folder> -DTARGET=<build folder> -DSTAMP=<file> -DWHAT=<"the web packages">
#       -P InstallWebPackages.cmake
file(REMOVE "${STAMP}")
file(COPY "${SOURCE}/package.json" "${SOURCE}/package-lock.json" DESTINATION "${TARGET}")

# "name version" of every locked package, for the message of a failed install.
file(READ "${SOURCE}/package-lock.json" lock)
string(JSON count LENGTH "${lock}" packages)
set(locked "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON path MEMBER "${lock}" packages ${index})
  if(path MATCHES "^node_modules/(.+)$")
    string(JSON version GET "${lock}" packages "${path}" version)
    list(APPEND locked "${CMAKE_MATCH_1} ${version}")
  endif()
endforeach()
list(JOIN locked ", " locked)

set(retry "Running the same command again retries the install; nothing needs to be deleted.")
find_program(NPM npm)
if(NOT NPM)
  message(FATAL_ERROR "${WHAT} (${locked}) cannot be installed: npm is not installed "
                      "(scripts/deps installs it). ${retry}")
endif()

set(arguments ci --no-audit --no-fund --ignore-scripts --cache "${TARGET}/npm-cache")
execute_process(COMMAND "${NPM}" ${arguments} --offline WORKING_DIRECTORY "${TARGET}"
                RESULT_VARIABLE installed OUTPUT_QUIET ERROR_QUIET)
if(NOT installed EQUAL 0)
  execute_process(COMMAND "${NPM}" ${arguments} WORKING_DIRECTORY "${TARGET}" RESULT_VARIABLE installed
                  OUTPUT_QUIET ERROR_VARIABLE errors TIMEOUT 600)
endif()
if(NOT installed EQUAL 0)
  execute_process(COMMAND "${NPM}" config get registry OUTPUT_VARIABLE registry
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # npm's own reason: the line naming the request that failed, else its error code.
  string(REGEX MATCH "request to [^\n]*" reason "${errors}")
  if(NOT reason)
    string(REGEX MATCH "(ERR!|error) code [^\n]*" reason "${errors}")
  endif()
  if(NOT reason)
    set(reason "npm ended with ${installed}")
  endif()
  message(FATAL_ERROR "${WHAT} (${locked}) could not be fetched from ${registry} (${reason}). "
                      "Without them the build cannot go on. ${retry}")
endif()
file(TOUCH "${STAMP}")
