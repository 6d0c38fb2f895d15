# Shared build settings and the helpers every library uses.

add_compile_options(-Wall -Wextra)
# g++ 12 at -O3 reports overlapping copies inside std::string concatenation
# that cannot happen (its -Wrestrict false positive); with -Werror it would
# stop the build on correct code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
# In a unity batch every source is an included file, so g++ takes a class
# of one source holding a type from its anonymous namespace for a header
# class that other files could see (-Wsubobject-linkage); it is not.
if(TARV_UNITY_BATCH GREATER 1 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()
if(TARV_WERROR)
  add_compile_options(-Werror)
endif()

if(TARV_SANITIZE STREQUAL "thread")
  # Asio's fences are invisible to the thread checker; the compiler says so
  # for every file that includes it, which is noise, not a finding.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
  add_link_options(-fsanitize=thread)
elseif(TARV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # The undefined-behaviour checker keeps a record of every check site
  # (some 200 MB in a program that links the window), each holding
  # addresses: as a position-independent program it carried as much again
  # in relocations. Its programs are linked at a fixed address instead.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

if(TARV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARV_FUZZ needs clang (configure with CXX=clang++-16)")
  endif()
  # libstdc++ 12 hides std::expected from clang's older feature macro.
  add_compile_definitions(__cpp_concepts=202002L)
  add_compile_options(-Wno-macro-redefined -Wno-builtin-macro-redefined
                      -fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The main of test programs that leave threads running when their last test
# ends, as the desktop does: they end as the desktop does.
set(TARV_THREADS_LEFT_RUNNING_MAIN ${CMAKE_CURRENT_LIST_DIR}/../tests/threads_left_running_main.cpp)

# tarv_test_main(<exe> [THREADS_LEFT_RUNNING]): GoogleTest's own main, or
# the one that ends without the static destructors.
function(tarv_test_main exe)
  if(ARGN STREQUAL "THREADS_LEFT_RUNNING")
    target_sources(${exe} PRIVATE ${TARV_THREADS_LEFT_RUNNING_MAIN})
    target_link_libraries(${exe} PRIVATE tarv::platform)
  else()
    target_link_libraries(${exe} PRIVATE GTest::gtest_main)
  endif()
endfunction()

# tarv_library(<name> [THREADS_LEFT_RUNNING] [DEPS <targets>...] [PRIVATE_DEPS <targets>...]
#              [TEST_DEPS <targets>...] [FUZZ_SOURCES <src>... FUZZ_DEPS <targets>...])
# Builds libs/<name>/src/*.cpp into tarv_<name> with include/ public, and
# libs/<name>/tests/*_test.cpp into the binary tarv_<name>_tests whose test
# cases are registered with CTest (shared test helpers are header-only in
# tests/). THREADS_LEFT_RUNNING: the library's tests leave detached threads
# running at their end (see tarv_test_main).
function(tarv_library name)
  cmake_parse_arguments(ARG "THREADS_LEFT_RUNNING" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;FUZZ_SOURCES;FUZZ_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(tarv_${name} STATIC ${srcs})
  target_include_directories(tarv_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                          PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(tarv_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  add_library(tarv::${name} ALIAS tarv_${name})

  # One test binary per library: every binary links the library and all it
  # stands on, so a binary per test file multiplied that by the number of
  # files (over 12 GB of sanitized binaries). CTest still runs each test
  # case on its own.
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    set(exe tarv_${name}_tests)
    add_executable(${exe} ${tests})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                              ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${exe} PRIVATE tarv_${name} ${ARG_TEST_DEPS}
                          GTest::gtest GTest::gmock)
    if(ARG_THREADS_LEFT_RUNNING)
      tarv_test_main(${exe} THREADS_LEFT_RUNNING)
    else()
      tarv_test_main(${exe})
    endif()
    target_compile_definitions(${exe} PRIVATE
                               TARV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name}
                         ENVIRONMENT TEST_TMPDIR=${TARV_TEST_TMPDIR})
  endif()

  # libs/<name>/fuzz/<stem>.cpp becomes the libFuzzer binary fuzz_<name>_<stem>,
  # linked with the library. A large library whose fuzz targets feed only a
  # few of its sources names them (FUZZ_SOURCES, with what they need in
  # FUZZ_DEPS): its targets are built from those alone, so that a fuzz build
  # does not compile the whole library for them.
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(f ${fuzzers})
    get_filename_component(stem ${f} NAME_WE)
    if(ARG_FUZZ_SOURCES)
      tarv_fuzz_target(fuzz_${name}_${stem} ${f} SOURCES ${ARG_FUZZ_SOURCES} LIBS ${ARG_FUZZ_DEPS})
      if(TARGET fuzz_${name}_${stem})
        target_include_directories(fuzz_${name}_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include
                                                                 ${CMAKE_CURRENT_SOURCE_DIR}/src)
      endif()
    else()
      tarv_fuzz_target(fuzz_${name}_${stem} ${f} LIBS tarv_${name})
    endif()
  endforeach()
endfunction()

# tarv_fuzz_target(<name> <source> [SOURCES <src>...] LIBS <targets>...): a
# libFuzzer binary, built only in a TARV_FUZZ configuration. Each joins
# fuzz_all, which builds the fuzz targets and the libraries they link, and no
# test or program.
function(tarv_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(TARV_FUZZ)
    add_executable(${name} ${source} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(NOT TARGET fuzz_all)
      add_custom_target(fuzz_all)
    endif()
    add_dependencies(fuzz_all ${name})
  endif()
endfunction()

# Third-party libraries, all from Debian packages (scripts/packages.txt).
# Each library asks for its own with tarv_require(<name>...), so a library
# configures with only what it uses (the terminal engine needs utf8proc
# alone). The targets are global and found once, however many libraries ask.
#   utf8proc  PkgConfig::UTF8PROC      sodium   PkgConfig::SODIUM
#   pcre2     PkgConfig::PCRE2         threads  Threads::Threads
#   fmt       fmt::fmt                 boost    Boost::headers
#   openssl   OpenSSL::SSL, ::Crypto   sqlite   SQLite::SQLite3
#   systemd   PkgConfig::SYSTEMD (sd-bus)
#   qrencode  PkgConfig::QRENCODE
find_package(PkgConfig REQUIRED)

macro(_tarv_require_pkg prefix module)
  if(NOT TARGET PkgConfig::${prefix})
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  endif()
endmacro()

macro(_tarv_require_package target package)
  if(NOT TARGET ${target})
    find_package(${package} ${ARGN} REQUIRED GLOBAL)
  endif()
endmacro()

function(tarv_require)
  foreach(dep ${ARGN})
    if(dep STREQUAL "utf8proc")
      _tarv_require_pkg(UTF8PROC libutf8proc)
    elseif(dep STREQUAL "sodium")
      _tarv_require_pkg(SODIUM libsodium)
    elseif(dep STREQUAL "systemd")
      _tarv_require_pkg(SYSTEMD libsystemd)
    elseif(dep STREQUAL "qrencode")
      _tarv_require_pkg(QRENCODE libqrencode)
    elseif(dep STREQUAL "pcre2")
      _tarv_require_pkg(PCRE2 libpcre2-8)
    elseif(dep STREQUAL "threads")
      _tarv_require_package(Threads::Threads Threads)
    elseif(dep STREQUAL "fmt")
      _tarv_require_package(fmt::fmt fmt)
    elseif(dep STREQUAL "boost")
      _tarv_require_package(Boost::headers Boost 1.81)
    elseif(dep STREQUAL "openssl")
      _tarv_require_package(OpenSSL::SSL OpenSSL)
    elseif(dep STREQUAL "sqlite")
      _tarv_require_package(SQLite::SQLite3 SQLite3)
    else()
      message(FATAL_ERROR "tarv_require: no such library '${dep}'")
    endif()
  endforeach()
endfunction()
