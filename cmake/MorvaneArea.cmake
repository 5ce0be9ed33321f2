# One static library per source area, so that areas build and test on their own.
# morvane_area(<target> <folder> [DEPS <targets>...])
# Sources are every .cpp/.h in the folder (re-globbed at build time). An area
# that has no .cpp yet becomes an interface library.
function(morvane_area target folder)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  # Platform forms: foo_win.cpp builds on Windows only, foo_mac.cpp on macOS only.
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT WIN32)
    list(FILTER srcs EXCLUDE REGEX "_win\\.cpp$")
  endif()
  if(NOT APPLE)
    list(FILTER srcs EXCLUDE REGEX "_mac\\.cpp$")
  endif()
  set(has_cpp FALSE)
  foreach(s IN LISTS srcs)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${A_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()
endfunction()

# morvane_test(<area> DEPS <targets>...): each tests/<area>/<name>.cpp becomes the
# test program test_<area>_<name>; headers in the folder are shared by them.
function(morvane_test area)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h)
  foreach(src IN LISTS srcs)
    get_filename_component(name ${src} NAME_WE)
    set(t test_${area}_${name})
    add_executable(${t} ${src} ${hdrs})
    target_link_libraries(${t} PRIVATE ${A_DEPS} morvane_fixtures GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${t}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
    set_property(GLOBAL APPEND PROPERTY MORVANE_TESTS_${area} ${t})
  endforeach()
endfunction()
