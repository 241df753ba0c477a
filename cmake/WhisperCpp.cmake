# whisper.cpp, the on-device speech recogniser, built once per build tree from the sources that
# tools/install-deps unpacked outside the checkout (see tools/fetch-whisper-cpp). Only the
# whisper library and ggml's CPU backend are built, as static libraries; their examples, tests
# and servers are not. Included before the project's own warning flags so that they apply to
# our code only.
#
# ggml is built for a portable x86-64 baseline (GGML_NATIVE off: SSE4.2/AVX/AVX2/FMA/F16C, no
# -march=native), so a build can run on another machine than the one that compiled it. It keeps
# its own optimisation flags for the build type (-O2 for RelWithDebInfo, -O3 for Release).

if(NOT MIRVANTA_WHISPER_SOURCE_DIR)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/whisper-source-dir
    OUTPUT_VARIABLE _whisper_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(MIRVANTA_WHISPER_SOURCE_DIR "${_whisper_dir}" CACHE PATH "Unpacked whisper.cpp 1.9.1 sources")
endif()

if(NOT EXISTS "${MIRVANTA_WHISPER_SOURCE_DIR}/.mirvanta-integrity"
   OR NOT EXISTS "${MIRVANTA_WHISPER_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "whisper.cpp sources not found in ${MIRVANTA_WHISPER_SOURCE_DIR}; "
    "run tools/install-deps (or set MIRVANTA_WHISPER_SOURCE_DIR)")
endif()

set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_SHARED_LIBS OFF)
set(WHISPER_BUILD_TESTS OFF)
set(WHISPER_BUILD_EXAMPLES OFF)
set(WHISPER_BUILD_SERVER OFF)
set(WHISPER_CURL OFF)
set(WHISPER_SDL2 OFF)
set(WHISPER_ALL_WARNINGS OFF)
set(GGML_NATIVE OFF)
set(GGML_BUILD_TESTS OFF)
set(GGML_BUILD_EXAMPLES OFF)
set(GGML_CCACHE OFF)  # the caller's compiler launcher already applies
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_subdirectory(${MIRVANTA_WHISPER_SOURCE_DIR} ${CMAKE_BINARY_DIR}/third_party/whisper.cpp
  EXCLUDE_FROM_ALL SYSTEM)

unset(BUILD_SHARED_LIBS)
unset(CMAKE_POSITION_INDEPENDENT_CODE)
