# Replays every fuzz target's committed regressions (fuzz/regressions/<name>/)
# and its seed corpus through the target's own code, linked with a small
# main() that feeds files: no clang needed, so it runs in the plain and in
# the sanitizer build. Included from tests/CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/fuzz_targets.cmake)
set(_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
set(_seed_dir ${CMAKE_BINARY_DIR}/fuzz-seeds)

add_library(cmht_replay_objects OBJECT ${CMHT_FUZZ_SHARED_SOURCES})
target_include_directories(cmht_replay_objects PUBLIC ${_fuzz_dir})
target_link_libraries(cmht_replay_objects PUBLIC cmht_fixtures cmht_core
                      cmht_format PRIVATE cmht_warnings)

# Seeds are generated at build time from the format writers and, when the
# tool is built, from its sample printer store.
add_executable(fuzz_make_seeds ${_fuzz_dir}/make_seeds.cc)
target_link_libraries(fuzz_make_seeds PRIVATE cmht_replay_objects cmht_tool_fixtures
                      cmht_warnings)
set(_seed_args ${_seed_dir})
set(_seed_depends fuzz_make_seeds)
if(TARGET cmht_sample_resources)
  list(APPEND _seed_args ${PROJECT_BINARY_DIR}/resources/sample)
  list(APPEND _seed_depends cmht_sample_resources
       ${PROJECT_BINARY_DIR}/resources/sample/0)
endif()
add_custom_command(OUTPUT ${_seed_dir}/.stamp
  COMMAND fuzz_make_seeds ${_seed_args}
  COMMAND ${CMAKE_COMMAND} -E touch ${_seed_dir}/.stamp
  DEPENDS ${_seed_depends}
  COMMENT "Writing the fuzz seed corpora")
add_custom_target(cmht_fuzz_seeds ALL DEPENDS ${_seed_dir}/.stamp)

foreach(t IN LISTS CMHT_FUZZ_TARGETS)
  add_executable(replay_${t} ${_fuzz_dir}/${t}.cc ${_fuzz_dir}/replay_main.cc)
  target_link_libraries(replay_${t} PRIVATE cmht_replay_objects cmht_warnings)
  add_test(NAME fuzz_replay_${t}
    COMMAND replay_${t} ${_fuzz_dir}/regressions/${t} ${_seed_dir}/${t})
endforeach()

# The tool's targets, replayed over the tool's libraries.
if(TARGET cmht_print)
  set(_tool_seed_dir ${CMAKE_BINARY_DIR}/fuzz-tool-seeds)
  add_library(cmht_tool_replay_objects OBJECT ${CMHT_TOOL_FUZZ_SOURCES})
  # replay_main.cc declares the entry point through fuzz_support.h.
  target_include_directories(cmht_tool_replay_objects PUBLIC ${_fuzz_dir}
                             ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(cmht_tool_replay_objects PUBLIC cmht_print cmht_tools cmht_static
                        PRIVATE cmht_warnings)
  add_executable(fuzz_make_tool_seeds ${_fuzz_dir}/make_tool_seeds.cc)
  target_link_libraries(fuzz_make_tool_seeds PRIVATE cmht_tool_replay_objects cmht_warnings)
  add_custom_command(OUTPUT ${_tool_seed_dir}/.stamp
    COMMAND fuzz_make_tool_seeds ${_tool_seed_dir} ${PROJECT_BINARY_DIR}/resources/sample
    COMMAND ${CMAKE_COMMAND} -E touch ${_tool_seed_dir}/.stamp
    DEPENDS fuzz_make_tool_seeds cmht_sample_resources ${PROJECT_BINARY_DIR}/resources/sample/0
    COMMENT "Writing the tool's fuzz seed corpora")
  add_custom_target(cmht_fuzz_tool_seeds ALL DEPENDS ${_tool_seed_dir}/.stamp)
  foreach(t IN LISTS CMHT_TOOL_FUZZ_TARGETS)
    add_executable(replay_${t} ${_fuzz_dir}/${t}.cc ${_fuzz_dir}/replay_main.cc
                   ${CMHT_TOOL_FUZZ_EXTRA_${t}})
    target_link_libraries(replay_${t} PRIVATE cmht_tool_replay_objects
                          ${CMHT_TOOL_FUZZ_LIBS_${t}} cmht_warnings)
    set(_seeds)
    if(EXISTS ${_fuzz_dir}/regressions/${t})
      list(APPEND _seeds ${_fuzz_dir}/regressions/${t})
    endif()
    add_test(NAME fuzz_replay_${t}
      COMMAND replay_${t} ${_seeds} ${_tool_seed_dir}/${t})
  endforeach()
endif()
