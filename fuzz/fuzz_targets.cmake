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
# The cmht tool's readers, built when the tools are: each links the tool's
# libraries (the library itself over its real platform layer).
set(CMHT_TOOL_FUZZ_TARGETS
  fuzz_tool_picture
  fuzz_tool_raster
  fuzz_tool_manifest
  fuzz_tool_store
  fuzz_tool_icc
  fuzz_tool_input_colour
  fuzz_tool_designers
  fuzz_tool_measure
  fuzz_tool_calibration_file)
set(CMHT_TOOL_FUZZ_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_fuzz_support.cc)
# The tool's own sources a target needs beyond its libraries.
set(CMHT_TOOL_FUZZ_EXTRA_fuzz_tool_store
  ${CMAKE_CURRENT_LIST_DIR}/../tools/cli/show_command.cc)
# The tool's libraries a target needs beyond those every tool target links.
set(CMHT_TOOL_FUZZ_LIBS_fuzz_tool_measure cmht_measure)
