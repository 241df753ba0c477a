# mirvanta_library(<name> [EXCLUDE <file names...>] DEPS <targets...>)
# Builds every .cpp/.h of the calling folder (resources: *.qrc) into one static library, except
# the files named in EXCLUDE (a folder's web-engine parts go into a library of their own).
function(mirvanta_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# mirvanta_test(<name> DEPS <targets...>)
# One GoogleTest binary from every *Test.cpp of the calling folder.
function(mirvanta_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE mirvanta_test_support ${ARG_DEPS})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# mirvanta_browser_host(<executable>)
# An executable that loads the browser module (src/browser/module). The module holds the
# browser's code alone and takes everything else it calls from the executable: the platform
# layers, the models, and so the process-wide instances (Preferences::shared(),
# LocalizationManager::shared(), NetworkSession, ...), which therefore exist once in the process.
# The executable exports its symbols and carries the whole of each library the module builds on,
# also the parts that only the browser calls.
set(MIRVANTA_BROWSER_HOST_LIBRARIES
  mirvanta_browser_loader mirvanta_ui_settings mirvanta_ui_player mirvanta_downloads mirvanta_playback
  mirvanta_hls mirvanta_core mirvanta_platform)
function(mirvanta_browser_host target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  set(archives)
  foreach(lib IN LISTS MIRVANTA_BROWSER_HOST_LIBRARIES)
    list(APPEND archives $<TARGET_FILE:${lib}>)
  endforeach()
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive
    ${MIRVANTA_BROWSER_HOST_LIBRARIES})
endfunction()
