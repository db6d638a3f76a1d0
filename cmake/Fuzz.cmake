# The fuzz build instruments every library, not only the fuzz programs, so that
# libFuzzer sees the edges of the code under test; the programs add the libFuzzer driver
# (tests/fuzz). Needs clang, and runs beside the sanitizers of TNH_SANITIZE.
if(TNH_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TNH_FUZZ needs clang (CC=clang-14 CXX=clang++-14)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
    set(TNH_FUZZ_SECONDS 60 CACHE STRING "Length in seconds of one fuzzrun_<name> run")
endif()
