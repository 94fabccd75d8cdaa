# rq_subsystem(NAME [FOLDERS sub...] [LINKS lib...] [PRIVATE_LINKS lib...]
#              [INCLUDES dir...]):
# a static library from every *.cpp/*.c in the calling folder, or in each of
# its FOLDERS when given (files ending in _main.cpp hold program entries and
# are left out). LINKS are part of the
# library's interface; PRIVATE_LINKS only its implementation's. A folder with
# no sources yet gives an interface library so that dependents link regardless.
function(rq_subsystem name)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LINKS;PRIVATE_LINKS;INCLUDES" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(ARG_FOLDERS)
    set(patterns)
    foreach(folder ${ARG_FOLDERS})
      list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.c)
    endforeach()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_include_directories(${name} SYSTEM PUBLIC ${ARG_INCLUDES})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_include_directories(${name} SYSTEM INTERFACE ${ARG_INCLUDES})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# rq_test_suite(NAME LINKS lib...): one GoogleTest program from every *.cpp in
# the calling folder, registered with CTest test by test. Mesa keeps no shader
# cache for them: it would write one into the account's home folder (which it
# takes from the user database, whatever HOME a test gives its programs).
function(rq_test_suite name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest_main GTest::gtest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "RQ_TEST_DATA=${CMAKE_CURRENT_BINARY_DIR}"
                                  ENVIRONMENT_MODIFICATION "MESA_SHADER_CACHE_DISABLE=set:true")
endfunction()

# Adds every subfolder of the calling folder that has a CMakeLists.txt.
function(rq_add_subfolders)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    endif()
  endforeach()
endfunction()
