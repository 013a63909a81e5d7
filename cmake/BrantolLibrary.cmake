# brantol_library(<folder> DEPENDS <folder or imported target>...): one static
# library per source folder, made from every .cpp in it. A folder without
# sources yet makes no target; whoever depends on it links what it would have.

function(brantol_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(link "")
  foreach(dep ${ARG_DEPENDS})
    if(dep MATCHES "::")
      list(APPEND link ${dep})
    else()
      list(APPEND link ${BRANTOL_LINK_${dep}})
    endif()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  if(sources)
    set(target brantol_${folder})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${link})
    set(BRANTOL_LINK_${folder} ${target} PARENT_SCOPE)
  else()
    set(BRANTOL_LINK_${folder} ${link} PARENT_SCOPE)
  endif()
endfunction()

# brantol_tests(<folder> DEPENDS <link>...): tests/<folder>/*.cpp as one
# GoogleTest executable, registered with CTest.
function(brantol_tests folder)
  cmake_parse_arguments(ARG "GUI" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target test_${folder})
  # Every test program gets a private settings profile (support/isolated_config.cpp).
  add_executable(${target} ${sources} ${CMAKE_CURRENT_SOURCE_DIR}/support/isolated_config.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${BRANTOL_LINK_${folder}} ${ARG_DEPENDS} GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
      BRANTOL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
      BRANTOL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      BRANTOL_PYTHON="${BRANTOL_PYTHON}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
