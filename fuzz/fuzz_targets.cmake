# The fuzz targets: each is fuzz/<name>.cc defining LLVMFuzzerTestOneInput,
# built with libFuzzer by fuzz/CMakeLists.txt and as a file replayer by
# fuzz/replay.cmake.
set(CMHT_FUZZ_TARGETS
  fuzz_colour_negotiation
  fuzz_halftone
  fuzz_directory
  fuzz_colour_resource
  fuzz_dot_ratios
  fuzz_calibration)
# What every target links beside its own file (and the shared fixtures of
# tests/support).
set(CMHT_FUZZ_SHARED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_support.cc
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_platform.cc)
