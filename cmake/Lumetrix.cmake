# Shared build rules for every subsystem library.

# Warnings are errors for our own code.
set(LUMETRIX_WARNINGS -Wall -Wextra -Werror)
# GCC 12 at -O3 reports std::string and std::vector copies inlined from libstdc++ as out-of-bounds or
# overlapping (false positives of -Warray-bounds, -Wstringop-overflow, -Wstringop-overread and
# -Wrestrict that depend on inlining, so they come and go with unrelated changes); the sanitizer
# builds check those accesses.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
  list(APPEND LUMETRIX_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread
       -Wno-restrict)
endif()

# The fuzz build instruments every target, so that the fuzzers see inside the libraries and every
# program links the sanitizer runtimes. Undefined behaviour stops the run like a memory fault does.
if(LUMETRIX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(LUMETRIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The thread sanitizer build ("tsan" preset): races between engine handles on separate threads.
if(LUMETRIX_TSAN)
  # g++'s instrumentation makes it see the last Release of an object reached through its second base
  # as freeing a pointer inside the block; the release build keeps the warning.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-free-nonheap-object)
  add_link_options(-fsanitize=thread)
endif()

# lumetrix_python_with(<var> <modules>): the first of the configured python3 and Debian's that
# imports <modules> (as `import` takes them, comma-separated), or "" when none does: the system's
# python may have packages the one CMake found does not.
function(lumetrix_python_with var modules)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  foreach(_py ${Python3_EXECUTABLE} /usr/bin/python3)
    if(EXISTS "${_py}")
      execute_process(COMMAND "${_py}" -c "import ${modules}" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
      if(_rc EQUAL 0)
        set(${var} "${_py}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${var} "" PARENT_SCOPE)
endfunction()

# lumetrix_python_test(<name> <folder> <script> <modules>): the test <name> runs `unittest` on
# test_<script> in <folder> with the first python3 that imports <modules> (lumetrix_python_with);
# left out where none does.
function(lumetrix_python_test name folder script modules)
  lumetrix_python_with(_py "${modules}")
  if(LUMETRIX_TESTS AND _py)
    add_test(NAME ${name} COMMAND ${_py} -m unittest -v test_${script} WORKING_DIRECTORY ${folder})
    set_tests_properties(${name} PROPERTIES LABELS tools TIMEOUT 60 ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
  endif()
endfunction()

# lumetrix_require_listed(<dir> <file>...): every .c/.cpp file below <dir> must be one of the files
# named (relative to <dir>). Sources are listed by name so that a missing file stops the
# configuration (add_library / add_executable refuse it); this check stops it for a file that exists
# but was never listed, so no file is silently left out of its library either. Sub-folders with a
# CMakeLists.txt of their own list their files there.
function(lumetrix_require_listed dir)
  file(GLOB_RECURSE _all RELATIVE "${dir}" CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  file(GLOB_RECURSE _lists RELATIVE "${dir}" CONFIGURE_DEPENDS "${dir}/*/CMakeLists.txt")
  set(_unlisted)
  foreach(_f ${_all})
    set(_nested FALSE)
    foreach(_l ${_lists})
      get_filename_component(_sub "${_l}" DIRECTORY)
      string(FIND "${_f}" "${_sub}/" _at)
      if(_at EQUAL 0)
        set(_nested TRUE)
      endif()
    endforeach()
    if(NOT _nested AND NOT _f IN_LIST ARGN)
      list(APPEND _unlisted "${_f}")
    endif()
  endforeach()
  if(_unlisted)
    list(JOIN _unlisted ", " _names)
    message(FATAL_ERROR "${dir}: sources not listed in its CMakeLists.txt: ${_names}")
  endif()
endfunction()

# The standard headers most of our files include. The sanitizer build (clang) precompiles them once
# per library or program of four files or more: parsing them was about half of a file's compile
# time there. Only that build does, so the release build (g++) still catches a missing #include.
# A file compiled with flags of its own (-mavx2 and the like) cannot use the target's precompiled
# header: mark it SKIP_PRECOMPILE_HEADERS (use target attributes for SIMD instead, as the tree does).
set(LUMETRIX_STD_HEADERS <algorithm> <atomic> <cstdint> <cstring> <deque> <functional> <map> <memory>
    <mutex> <set> <string> <unordered_map> <vector>)
if(CMAKE_BUILD_TYPE STREQUAL "CI" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(LUMETRIX_CI_PCH ON)
endif()

# The sanitizer build (ci preset) compiles each target's files in batches (CMAKE_UNITY_BUILD): the
# headers they share are parsed once a batch, which takes about a third off the build. Files that
# cannot share a batch with their neighbours (file-local names that clash, headers whose names clash)
# are listed in cmake/unity-skip.txt and compiled on their own. A new clash shows as a redefinition
# or an ambiguous name in a unity_N_cxx.cxx file of build-ci: give the file-local name a distinct
# one, or list the file.
if(CMAKE_UNITY_BUILD)
  file(STRINGS "${CMAKE_SOURCE_DIR}/cmake/unity-skip.txt" _lumetrix_unity_skip REGEX "^[^#]")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${CMAKE_SOURCE_DIR}/cmake/unity-skip.txt")
endif()

function(_lumetrix_unity_skip_sources target)
  get_target_property(_srcs ${target} SOURCES)
  foreach(_src ${_srcs})
    get_filename_component(_abs "${_src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}" "${_abs}")
    if(_rel IN_LIST _lumetrix_unity_skip)
      set_source_files_properties("${_src}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Our own code: repository-root includes and the warning set.
function(lumetrix_target target)
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${LUMETRIX_WARNINGS})
  if(CMAKE_UNITY_BUILD AND _lumetrix_unity_skip)
    # At the end of the folder, so that files added to the target later are seen too.
    # (the call's arguments are read when it runs: the target's name is written into it now)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _lumetrix_unity_skip_sources [[${target}]])")
  endif()
  if(LUMETRIX_CI_PCH AND NOT _lumetrix_test_target)
    get_target_property(_srcs ${target} SOURCES)
    list(FILTER _srcs INCLUDE REGEX "\\.cpp$")
    list(LENGTH _srcs _n)
    if(_n GREATER_EQUAL 4)
      # (the closing angle bracket of a header name has to be spelled $<ANGLE-R> inside the condition)
      string(REPLACE ">" "$<ANGLE-R>" _hdrs "${LUMETRIX_STD_HEADERS}")
      target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${_hdrs}>")
    endif()
  endif()
endfunction()

# Bit-exact numeric code (engine, codecs, image effects): no contraction of a*b+c, no fast-math.
function(lumetrix_numeric target)
  target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()

# lumetrix_add_tests(<exe> LABELS <label>... SOURCES <src>... LIBS <lib>...)
# One test executable per library, one ctest test carrying the labels.
function(lumetrix_add_tests exe)
  if(NOT LUMETRIX_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${exe} ${T_SOURCES})
  set(_lumetrix_test_target ON)
  lumetrix_target(${exe})
  # The CI build optimises the code under test; the test files themselves compile about twice as
  # fast unoptimised, and they run little code of their own.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:CI>:-O0>)
  target_link_libraries(${exe} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # GoogleTest's headers are the heaviest part of every test file: compile them once for the whole
  # tree. The first test program makes the precompiled header and the others reuse it (every test
  # program has the same compile options; the definitions some add are not used by these headers).
  get_property(_pch GLOBAL PROPERTY LUMETRIX_TEST_PCH)
  if(_pch)
    target_precompile_headers(${exe} REUSE_FROM ${_pch})
  else()
    if(LUMETRIX_CI_PCH)
      target_precompile_headers(${exe} PRIVATE <gtest/gtest.h> ${LUMETRIX_STD_HEADERS})
    else()
      target_precompile_headers(${exe} PRIVATE <gtest/gtest.h> <string> <vector> <cstdint> <memory>)
    endif()
    set_property(GLOBAL PROPERTY LUMETRIX_TEST_PCH ${exe})
  endif()
  target_compile_definitions(${exe} PRIVATE LUMETRIX_TESTDATA="${LUMETRIX_TESTDATA}")
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # One ctest entry per test program, which runs all of its cases in one process: starting a
  # sanitised process per case cost more than most cases take. One case on its own:
  # tests/<program> --gtest_filter=Suite.Case.
  add_test(NAME ${exe} COMMAND ${exe})
  set_tests_properties(${exe} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 900)
endfunction()

# lumetrix_subdirs(): add every direct sub-folder of the current folder that has a CMakeLists.txt
# (bench/, fuzz/ and tools/ keep one folder per subsystem or program).
function(lumetrix_subdirs)
  file(GLOB _lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT _lists)
  foreach(_l ${_lists})
    get_filename_component(_d "${_l}" DIRECTORY)
    add_subdirectory("${_d}")
  endforeach()
endfunction()

# lumetrix_bench(<name> SOURCES <src>... LIBS <lib>...): a Google Benchmark program in build/bench.
function(lumetrix_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  lumetrix_target(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()
