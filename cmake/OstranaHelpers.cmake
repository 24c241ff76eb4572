# Shared build rules: warnings, exported symbol lists, test suites and plug-in modules.

# Warnings for the project's own targets (outside headers come in as system headers).
function(ostrana_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${OSTRANA_WERROR}>:-Werror>
    # GCC 12 reports false maybe-uninitialized warnings inside the standard library under ASan.
    $<$<BOOL:${OSTRANA_SANITIZE}>:-Wno-maybe-uninitialized>
    # GCC 12 reports false -Wrestrict overlaps in std::string concatenation at -O2 (GCC bug 105329).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()

# Restricts a shared library's dynamic symbols to the given C++ namespaces and global functions.
# Hidden visibility already hides most; the script also keeps out the weak instances of outside
# templates (standard containers of spdlog or json types) that would otherwise leak as default.
# Instances of exported function templates demangle with their return type first ("void ns::f<int>(...)",
# "bool ns::f<int>(...)").
function(ostrana_export_symbols target)
  cmake_parse_arguments(ARG "" "" "NAMESPACES;FUNCTIONS" ${ARGN})
  set(lines "")
  foreach(ns IN LISTS ARG_NAMESPACES)
    foreach(prefix "" "void?" "bool?" "vtable?for?" "typeinfo?for?" "typeinfo?name?for?" "VTT?for?"
                   "non-virtual?thunk?to?" "virtual?thunk?to?" "guard?variable?for?")
      string(APPEND lines "      ${prefix}${ns}::*;\n")
    endforeach()
  endforeach()
  foreach(fn IN LISTS ARG_FUNCTIONS)
    string(APPEND lines "      ${fn}*;\n")
  endforeach()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
  file(WRITE "${script}" "{\n  global:\n    extern \"C++\" {\n${lines}    };\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}" "LINKER:--no-undefined")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()

# A plug-in: a loadable module that exports its C entry point and nothing else, so that the
# host can unload it and it never interposes symbols of the host or of other plug-ins.
function(ostrana_add_plugin target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set(script "${PROJECT_SOURCE_DIR}/cmake/plugin.map")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}" "LINKER:--no-undefined")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
  set_target_properties(${target} PROPERTIES PREFIX "")
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
  endif()
  target_link_libraries(${target} PRIVATE ostrana::plugin_api ${ARG_LIBRARIES})
  ostrana_warnings(${target})
endfunction()

# One GoogleTest executable per library area, its cases registered with CTest.
function(ostrana_add_test_suite target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;ENVIRONMENT;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE GTest::gtest_main GTest::gmock ostrana_test_support ${ARG_LIBRARIES})
  target_compile_definitions(${target} PRIVATE OSTRANA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  ostrana_warnings(${target})
  if(ARG_DEPENDS)
    add_dependencies(${target} ${ARG_DEPENDS})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

# A GoogleTest executable built with ThreadSanitizer in place of the tree's own sanitizers (the
# runtimes cannot share a process): every source it needs, the library's included, is compiled
# into it, and nothing of the tree's sanitized libraries is linked. Its cases are registered
# with the prefix "thread_sanitizer."; TIMEOUT (seconds) bounds each case, so that a stall fails it.
function(ostrana_add_thread_sanitizer_test target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;INCLUDES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "sanitize")
      set_property(TARGET ${target} PROPERTY ${property} ${options})
    endif()
  endforeach()
  target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(${target} PRIVATE -fsanitize=thread)
  target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${target} PRIVATE GTest::gtest_main ${ARG_LIBRARIES})
  ostrana_warnings(${target})
  # GCC 12's TSan runtime refuses to start where the kernel randomises mappings with more bits
  # than it expects (vm.mmap_rnd_bits above 28); without address randomisation it always starts.
  find_program(OSTRANA_SETARCH setarch)
  if(OSTRANA_SETARCH)
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR "${OSTRANA_SETARCH};${CMAKE_SYSTEM_PROCESSOR};-R")
  endif()
  set(timeout "")
  if(ARG_TIMEOUT)
    set(timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX thread_sanitizer.
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    # Any report fails the case.
    PROPERTIES ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1" ${timeout})
endfunction()
