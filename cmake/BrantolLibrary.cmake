# brantol_library(<name> [FOLDERS <folder>...] [DEPENDS <library or imported target>...]
#                 [PRIVATE <imported target>...] [QT_GENERATORS])
# One static library brantol_<name> made from every .cpp and .c under its
# folders (the folder of the same name when none are given). DEPENDS are
# public: lower libraries, and imported targets whose headers ours expose.
# PRIVATE are imported targets only our sources use (Qt where no header of
# the library includes Qt). QT_GENERATORS switches on moc, uic and rcc; the
# library then also takes the .ui and .qrc files of its folders.
# A library without sources yet makes no target; whoever depends on it links
# what it would have.

function(brantol_library name)
  cmake_parse_arguments(ARG "QT_GENERATORS" "" "FOLDERS;DEPENDS;PRIVATE" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS ${name})
  endif()
  set(link "")
  foreach(dep ${ARG_DEPENDS})
    if(dep MATCHES "::")
      list(APPEND link ${dep})
    else()
      list(APPEND link ${BRANTOL_LINK_${dep}})
    endif()
  endforeach()
  set(sources "")
  foreach(folder ${ARG_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    if(ARG_QT_GENERATORS)
      # moc reads the headers, uic the forms and rcc the resource lists.
      foreach(folder ${ARG_FOLDERS})
        file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h
             ${CMAKE_SOURCE_DIR}/${folder}/*.ui ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
        list(APPEND sources ${inputs})
      endforeach()
    endif()
    set(target brantol_${name})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${link} PRIVATE ${ARG_PRIVATE})
    if(ARG_QT_GENERATORS)
      set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    endif()
    set(BRANTOL_LINK_${name} ${target} PARENT_SCOPE)
  else()
    set(BRANTOL_LINK_${name} ${link} ${ARG_PRIVATE} PARENT_SCOPE)
  endif()
endfunction()

# brantol_tests(<folder> LINK <target>... [GUI]): every .cpp under
# tests/<folder>/, subfolders included, as one GoogleTest executable
# test_<folder>, linked to the named targets.
# Its cases are CTest entries by area (cmake/test_entries.py): one entry, one
# process, per subfolder or file directly in tests/<folder>/, named
# "<folder>/<area>", listed when CTest starts and again whenever the program
# is newer. Engine tests need no display. GUI tests run on the xcb platform,
# each entry under its own private Xvfb (cmake/run_under_xvfb), with the leak
# suppressions for the system's GUI libraries. The leak check leaves dynamic
# TLS alone (intercept_tls_get_addr=0): this compiler's runtime guesses a
# block's bounds from the two words before it when the block starts 16 bytes
# into a page, and a heap block for a loaded GL or Qt library's TLS sometimes
# does, so the check at exit scans garbage and dies ("Tracer caught signal 11").
function(brantol_tests folder)
  cmake_parse_arguments(ARG "GUI" "" "LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  set_property(GLOBAL APPEND PROPERTY BRANTOL_TEST_FOLDERS ${folder})
  if(NOT sources)
    return()
  endif()
  foreach(dep ${ARG_LINK})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "tests/${folder} links ${dep}, which is no target (a library without sources?)")
    endif()
  endforeach()
  set(target test_${folder})
  # Every test program gets a private settings profile (support/isolated_config.cpp),
  # compiled once for all of them; objects, since nothing calls into it.
  if(NOT TARGET brantol_test_isolation)
    add_library(brantol_test_isolation OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/support/isolated_config.cpp)
  endif()
  add_executable(${target} ${sources} $<TARGET_OBJECTS:brantol_test_isolation>)
  if(BRANTOL_UNITY_TESTS)
    # A test file is mostly the same headers and gtest's templates; batches of
    # them parse and instantiate those once, which cuts the test build to about
    # a third. GCC's -Wsubobject-linkage reads a fixture in a file's anonymous
    # namespace as one in a header once the file is included by the batch.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
      BRANTOL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
      BRANTOL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      BRANTOL_SHARED_DATA="${BRANTOL_SHARED_DATA}"
      BRANTOL_PYTHON="${BRANTOL_PYTHON}")
  set(options --folder ${folder} --workdir ${CMAKE_CURRENT_BINARY_DIR})
  if(ARG_GUI)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    target_link_libraries(${target} PRIVATE Qt6::Test)
    list(APPEND options --launcher ${CMAKE_SOURCE_DIR}/cmake/run_under_xvfb --env QT_QPA_PLATFORM=xcb
         --env LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan_gui.supp:intercept_tls_get_addr=0
         --case-cost 3)
  else()
    list(APPEND options --env QT_QPA_PLATFORM=offscreen)
  endif()
  set(script ${CMAKE_SOURCE_DIR}/cmake/test_entries.py)
  set(entries ${CMAKE_CURRENT_BINARY_DIR}/${target}_entries.cmake)
  list(JOIN options "\" \"" quoted)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake CONTENT
"unset(listed)
if(NOT EXISTS \"${entries}\" OR \"$<TARGET_FILE:${target}>\" IS_NEWER_THAN \"${entries}\"
   OR \"${script}\" IS_NEWER_THAN \"${entries}\")
  execute_process(COMMAND \"${BRANTOL_PYTHON}\" \"${script}\" --executable \"$<TARGET_FILE:${target}>\"
                  --output \"${entries}\" \"${quoted}\" RESULT_VARIABLE listed)
endif()
include(\"${entries}\")
if(DEFINED listed AND NOT listed EQUAL 0)
  file(REMOVE \"${entries}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
endfunction()

# Fails the configure step when a folder under tests/ has no brantol_tests
# line, so no test file is silently left out of the build.
function(brantol_check_test_folders)
  get_property(registered GLOBAL PROPERTY BRANTOL_TEST_FOLDERS)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${entry} AND NOT entry MATCHES "^(support|data|fuzz)$"
       AND NOT entry IN_LIST registered)
      message(FATAL_ERROR "tests/${entry} has no brantol_tests() line in tests/CMakeLists.txt")
    endif()
  endforeach()
endfunction()
