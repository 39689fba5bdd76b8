# Helpers that keep the per-folder build files short.

# tavlix_library(<name> DIRS <folders...> [EXCLUDE <files...>] DEPS <targets...>)
# A static library of every source found below the folders. Headers are included from the
# repository root ("toolkit/console/GlobalConsole.h").
function(tavlix_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.c" "${CMAKE_SOURCE_DIR}/${dir}/*.h")
    list(APPEND sources ${found})
  endforeach()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_SOURCE_DIR}/${excluded}")
  endforeach()
  if(NOT sources)
    set(placeholder "${CMAKE_BINARY_DIR}/placeholders/${name}.cpp")
    # Written only when its content changes, so a new configure relinks nothing.
    file(CONFIGURE OUTPUT "${placeholder}" CONTENT "// ${name} has no sources yet\nnamespace {}\n")
    set(sources "${placeholder}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Compiled resources are an object library, so every executable that links them keeps them.
function(tavlix_attach_resources target)
  if(TARGET tavlix_resources)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:tavlix_resources>)
  endif()
endfunction()

# The virtual X display the tests that need a real X server run under.
set(TAVLIX_XVFB xvfb-run -a -s "-screen 0 1280x1024x24")

# tavlix_add_test(<name> SOURCES <files...> LIBS <targets...> [X11] [WITHOUT_AVX])
# One QtTest executable per area, run by CTest in a fresh headless environment; with X11 on a
# virtual X display (xvfb-run, the xcb platform) instead of the offscreen platform. WITHOUT_AVX
# runs it once more as <name>_without_avx, on the SSE2 code a processor without AVX takes.
function(tavlix_add_test name)
  cmake_parse_arguments(ARG "X11;WITHOUT_AVX" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(tst_${name} ${ARG_SOURCES})
  target_link_libraries(tst_${name} PRIVATE testsupport Qt5::Test ${ARG_LIBS})
  tavlix_attach_resources(tst_${name})
  set(runner "${CMAKE_SOURCE_DIR}/scripts/headless")
  set(platform)
  if(ARG_X11)
    list(APPEND runner ${TAVLIX_XVFB})
    set(platform -platform xcb)
  endif()
  set(tests ${name})
  add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:tst_${name}> ${platform})
  if(ARG_WITHOUT_AVX)
    list(APPEND tests ${name}_without_avx)
    add_test(NAME ${name}_without_avx COMMAND ${runner} $<TARGET_FILE:tst_${name}> ${platform})
    set_property(TEST ${name}_without_avx APPEND PROPERTY ENVIRONMENT "TAVLIX_NO_AVX=1")
  endif()
  # Only a hung test is to be ended: a loaded machine may take many times a test's usual time.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 1200)
  endif()
  set_tests_properties(${tests} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # QtTest's own limit on one test function (5 minutes) yields to the test's.
  math(EXPR function_ms "${ARG_TIMEOUT} * 1000")
  set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${function_ms}")
  tavlix_sanitizer_environment(${tests})
endfunction()

# The suppressions of a sanitizer build, for the tests and for the programs they start.
# A test that needs more variables appends them (set_property(TEST ... APPEND PROPERTY ENVIRONMENT));
# setting ENVIRONMENT with set_tests_properties would drop these.
function(tavlix_sanitizer_environment)
  if(SANITIZE MATCHES "thread")
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
  elseif(SANITIZE MATCHES "address")
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT
      "ASAN_OPTIONS=fast_unwind_on_malloc=0" "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  endif()
endfunction()

# tavlix_add_script_test(<name> COMMAND <command...>)
# A test run by an interpreter (Python reference checks, curl clients), in the same environment.
function(tavlix_add_script_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND" ${ARGN})
  add_test(NAME ${name} COMMAND "${CMAKE_SOURCE_DIR}/scripts/headless" ${ARG_COMMAND})
  # Only a hung test is to be ended: a loaded machine may take many times a test's usual time.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 1200)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  tavlix_sanitizer_environment(${name})
endfunction()
