# Fuzzing instrumentation on the targets that are fuzzed, and on nothing
# else: the two libraries get coverage feedback (compile option, private),
# and whatever links them links libFuzzer's runtime for it (link option,
# passed on), so the build-time programs and every other executable build
# as usual, with or without the sanitizers. With QOR_FUZZ_COVERAGE the same
# targets carry clang's source-based coverage, for a coverage build that
# replays a corpus.
option(QOR_FUZZ_COVERAGE "Fuzz targets and libraries with source-based coverage (with QOR_BUILD_FUZZ)" OFF)

function(qor_fuzz_instrument target)
  if(NOT QOR_BUILD_FUZZ)
    return()
  endif()
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${target} INTERFACE -fsanitize=fuzzer-no-link)
  if(QOR_FUZZ_COVERAGE)
    target_compile_options(${target} PRIVATE -fprofile-instr-generate -fcoverage-mapping)
    target_link_options(${target} PUBLIC -fprofile-instr-generate)
  endif()
endfunction()
