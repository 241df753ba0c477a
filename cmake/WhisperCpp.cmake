# whisper.cpp, the on-device speech recogniser, built once per build tree from the sources that
# tools/install-deps unpacked outside the checkout (see tools/fetch-whisper-cpp). Only the
# whisper library and ggml's CPU backend are built, as static libraries; their examples, tests
# and servers are not. Included before the project's own warning flags so that they apply to
# our code only.
#
# ggml is built for a portable x86-64 baseline (GGML_NATIVE off: SSE4.2/AVX/AVX2/FMA/F16C, no
# -march=native), so a build can run on another machine than the one that compiled it. Whatever
# the project's build type, the subtree is compiled with the Release flags (-O3 -DNDEBUG): at the
# -O2 of RelWithDebInfo, recognition runs about 1.7 times slower than whisper.cpp's own Release
# build. The flags are set for the subtree's scope only and restored for our own code.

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

# A directory takes the flag variables as they stand when it is added; our own targets take the
# values restored below.
string(TOUPPER "${CMAKE_BUILD_TYPE}" _whisper_build_type)
foreach(_lang C CXX)
  if(_whisper_build_type)
    set(_whisper_flags_var CMAKE_${_lang}_FLAGS_${_whisper_build_type})
  else()
    set(_whisper_flags_var CMAKE_${_lang}_FLAGS)
  endif()
  set(_whisper_saved_${_lang} "${${_whisper_flags_var}}")
  if(_whisper_build_type)
    set(${_whisper_flags_var} "${CMAKE_${_lang}_FLAGS_RELEASE}")
  else()
    set(${_whisper_flags_var} "${${_whisper_flags_var}} ${CMAKE_${_lang}_FLAGS_RELEASE}")
  endif()
endforeach()

add_subdirectory(${MIRVANTA_WHISPER_SOURCE_DIR} ${CMAKE_BINARY_DIR}/third_party/whisper.cpp
  EXCLUDE_FROM_ALL SYSTEM)

foreach(_lang C CXX)
  if(_whisper_build_type)
    set(CMAKE_${_lang}_FLAGS_${_whisper_build_type} "${_whisper_saved_${_lang}}")
  else()
    set(CMAKE_${_lang}_FLAGS "${_whisper_saved_${_lang}}")
  endif()
endforeach()

unset(BUILD_SHARED_LIBS)
unset(CMAKE_POSITION_INDEPENDENT_CODE)
