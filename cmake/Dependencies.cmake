# Every library the program, its tests and its benchmarks use. scripts/deps installs them.
find_package(Qt5 5.15 REQUIRED COMPONENTS
  Core Gui Widgets Network Concurrent WebSockets Bluetooth Multimedia Qml Svg WebEngineWidgets Test
  LinguistTools)
find_package(QuaZip-Qt5 REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
find_package(benchmark REQUIRED)

# EDFlib ships no CMake or pkg-config file.
find_path(EDFLIB_INCLUDE_DIR edflib.h REQUIRED)
find_library(EDFLIB_LIBRARY edf REQUIRED)
add_library(Tavlix::EDFlib UNKNOWN IMPORTED)
set_target_properties(Tavlix::EDFlib PROPERTIES
  IMPORTED_LOCATION "${EDFLIB_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${EDFLIB_INCLUDE_DIR}")

# Interpreter with numpy, scipy, sklearn and mne for the independent references of the tests.
set(TAVLIX_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with the reference packages")
