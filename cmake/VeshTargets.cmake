# Shared build rules. Every folder globs its own sources, so adding a file
# needs no edit here; CONFIGURE_DEPENDS re-runs the glob on each build.
#
#   *_avx2.cpp  compiled with -mavx2 -mfma and only ever called after a CPUID
#               check; *_avx512.cpp likewise with AVX-512 F, VL, DQ and BW on top;
#               everything else targets baseline x86-64.
#   All code is compiled with -ffp-contract=off: several kernels have a fixed
#   rounding order, and the fused kernels use explicit FMA intrinsics anyway.

set(VESH_WARNINGS -Wall -Wextra)
set(VESH_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
set(VESH_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)

function(vesh_common_options target)
  target_compile_options(${target} PRIVATE ${VESH_WARNINGS} -ffp-contract=off -march=x86-64 -mtune=generic)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(VESH_SANITIZE)
    target_compile_options(${target} PRIVATE ${VESH_SAN_FLAGS})
    target_link_options(${target} PRIVATE ${VESH_SAN_FLAGS})
  endif()
  if(VESH_TSAN)
    target_compile_options(${target} PRIVATE ${VESH_TSAN_FLAGS})
    target_link_options(${target} PRIVATE ${VESH_TSAN_FLAGS})
  endif()
endfunction()

function(vesh_mark_simd_sources)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    elseif(src MATCHES "_avx512\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-mavx512f;-mavx512vl;-mavx512dq;-mavx512bw")
    endif()
  endforeach()
endfunction()

# vesh_library(NAME DIR [EXCLUDE regex] [LINK libs...])
# A static library of every .cpp below DIR.
function(vesh_library name dir)
  cmake_parse_arguments(ARG "" "EXCLUDE" "LINK" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT srcs)
    # Header-only for now: an interface library keeps dependents linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINK})
    return()
  endif()
  vesh_mark_simd_sources(${srcs})
  add_library(${name} STATIC ${srcs})
  vesh_common_options(${name})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# vesh_folder_library(TOP FOLDER [EXCLUDE regex] [USES folders...] [LINK libs...])
# The library vesh_<TOP>_<FOLDER> of every .cpp below TOP/FOLDER (called from
# TOP's CMakeLists.txt). It links the libraries of the sibling folders it
# USES, which are the ones its files include, and LINK. vesh_include_check
# compares the includes with these lists.
function(vesh_folder_library top folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "USES;LINK" ${ARGN})
  set(libs)
  foreach(used IN LISTS ARG_USES)
    list(APPEND libs vesh_${top}_${used})
  endforeach()
  set(exclude)
  if(ARG_EXCLUDE)
    set(exclude EXCLUDE "${ARG_EXCLUDE}")
  endif()
  vesh_library(vesh_${top}_${folder} ${folder} ${exclude} LINK ${libs} ${ARG_LINK})
  list(JOIN ARG_USES " " uses)
  set_property(GLOBAL APPEND PROPERTY VESH_${top}_FOLDERS "${folder}: ${uses}")
  set_property(GLOBAL APPEND PROPERTY VESH_FOLDER_LIBRARIES vesh_${top}_${folder})
endfunction()

# vesh_include_check(TOP)
# A target in ALL that fails the build when a folder of TOP includes a
# sibling its library does not link, when the folders include each other
# in a cycle, or when an include points up the layer order.
function(vesh_include_check top)
  find_program(VESH_PYTHON3 python3 REQUIRED)
  get_property(lines GLOBAL PROPERTY VESH_${top}_FOLDERS)
  list(JOIN lines "\n" text)
  set(links "${PROJECT_BINARY_DIR}/${top}_folder_links.txt")
  file(CONFIGURE OUTPUT "${links}" CONTENT "${text}\n" @ONLY)
  add_custom_target(vesh_${top}_include_check ALL
    COMMAND "${VESH_PYTHON3}" "${PROJECT_SOURCE_DIR}/scripts/include_cycles.py"
            --repo "${PROJECT_SOURCE_DIR}" --top ${top} --layers --links "${links}" --quiet
    COMMENT "Checking the includes between the folders of ${top}/ against their libraries"
    VERBATIM)
endfunction()

# vesh_tests(NAME DIR [DISPLAY gtest-filter] LINK libs...)
# One GoogleTest program from every *_test.cpp below DIR; each test is its
# own CTest case, except those DISPLAY matches: they need a display and run
# only in the program's xvfb-run cases.
function(vesh_tests name dir)
  cmake_parse_arguments(ARG "" "DISPLAY" "LINK;SAN_OPTIONS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${dir}/*_test.cpp" "${dir}/*_fixture.cpp")
  if(NOT srcs)
    return()
  endif()
  # Shared helpers (allocation counter, signal measures) join every program.
  file(GLOB support CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/support/*.cpp")
  list(APPEND srcs ${support})
  vesh_mark_simd_sources(${srcs})
  add_executable(${name} ${srcs})
  vesh_common_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    VESH_TESTDATA_DIR="${VESH_TESTDATA_DIR}"
    VESH_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VESH_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The allocation counter replaces malloc, which ThreadSanitizer intercepts.
  if(VESH_TSAN)
    target_compile_definitions(${name} PRIVATE VESH_COUNT_MALLOC=0)
  endif()
  set(filter)
  if(ARG_DISPLAY)
    set(filter TEST_FILTER "-${ARG_DISPLAY}")
  endif()
  include(GoogleTest)
  # Discovery at test time: running a just-linked program during the build
  # can hit "Text file busy" on a loaded machine.
  set(env)
  if(VESH_SANITIZE AND ARG_SAN_OPTIONS)
    list(JOIN ARG_SAN_OPTIONS ":" joined)
    set(env ENVIRONMENT "ASAN_OPTIONS=${joined}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES TIMEOUT 600 ${env})
endfunction()
