# The ThreadSanitizer build (POS_TSAN), included by pos-core/CMakeLists.txt in place of the
# library and its tests: two test programs, each on a library of the sources it needs.
#
# The concurrency tests: a test file belongs in their list when its module takes locks or runs
# threads of its own (the log, the mailbox, the printer handle, the controller's state cells) and
# it needs neither the fake cloud nor the Beast/TLS sources. Add the library sources a new entry
# needs to the second list.
# The session tests: the controller's main task on two runtime threads against the fake cloud,
# and the controller's command handling (PIN pool, print tasks, settings gate). They need the rest
# of the library and the fake cloud, whose Beast/TLS sources take most of this build's time.

# Without Asio's recycling of coroutine frames every frame is really freed, so that
# ThreadSanitizer sees a frame used after another thread has destroyed it. Set for the whole
# directory: every library of this build must agree on it.
add_compile_definitions(BOOST_ASIO_DISABLE_AWAITABLE_FRAME_RECYCLING)
# With std::atomic, Asio drops its last reference to a shared executor (an any_io_executor
# holding a strand) by a release decrement and an acquire fence. g++'s ThreadSanitizer does
# not model std::atomic_thread_fence, so it reports the executor's destruction as racing with
# its last use on another thread. Without std::atomic Asio counts with boost::detail's
# sequentially consistent decrement, whose ordering ThreadSanitizer sees. This build only.
add_compile_definitions(BOOST_ASIO_DISABLE_STD_ATOMIC)

set(POS_CONCURRENCY_TESTS
  tests/log_test.cpp
  tests/mailbox_test.cpp
  tests/printer_test.cpp
  tests/state_cell_test.cpp)
# Files or patterns below src/.
set(POS_CONCURRENCY_SOURCES
  log.cpp
  process.cpp
  utf8.cpp
  async/*.cpp
  json/*.cpp
  json/detail/*.cpp
  printer/printer.cpp
  printer/printer_target.cpp
  printer/send.cpp
  # the published state and the records it holds
  controller/watch.cpp
  controller/state.cpp
  controller/command.cpp
  api/commands.cpp
  api/error.cpp
  network/network.cpp
  bill.cpp business.cpp business_day.cpp floor.cpp menu.cpp money.cpp order.cpp
  record_lists.cpp snapshot.cpp table_ref.cpp
  printer/escpos.cpp)
list(TRANSFORM POS_CONCURRENCY_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/src/)
file(GLOB POS_CONCURRENCY_SOURCES CONFIGURE_DEPENDS ${POS_CONCURRENCY_SOURCES})
add_library(pos_core_concurrency STATIC ${POS_CONCURRENCY_SOURCES})
target_include_directories(pos_core_concurrency PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_definitions(pos_core_concurrency PUBLIC
  BOOST_ASIO_NO_DEPRECATED BOOST_ASIO_DISABLE_CONCEPTS)
# spdlog from its headers, so that the sinks' own code is instrumented too.
target_link_libraries(pos_core_concurrency PUBLIC
  Boost::headers date::date-tz fmt::fmt spdlog::spdlog_header_only Threads::Threads)
add_executable(pos_core_concurrency_tests ${POS_CONCURRENCY_TESTS})
target_link_libraries(pos_core_concurrency_tests PRIVATE
  pos_core_concurrency GTest::gtest GTest::gmock GTest::gtest_main)
target_compile_definitions(pos_core_concurrency_tests PRIVATE ${POS_CORE_TEST_DEFINITIONS})
# Listed when ctest runs, so that the executable only ever runs under the test script's settings.
gtest_discover_tests(pos_core_concurrency_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300)

# The session tests: the rest of the library over the concurrency library's sources, and the
# fake cloud without its program.
set(POS_SESSION_SOURCES ${POS_CORE_SOURCES})
list(REMOVE_ITEM POS_SESSION_SOURCES ${POS_CONCURRENCY_SOURCES})
add_library(pos_core_session STATIC ${POS_SESSION_SOURCES} ${POS_ROOTS_CPP})
target_link_libraries(pos_core_session PUBLIC
  pos_core_concurrency Boost::url OpenSSL::SSL OpenSSL::Crypto SQLite::SQLite3 PkgConfig::ARGON2)
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fake_cloud ${CMAKE_CURRENT_BINARY_DIR}/fake_cloud
  EXCLUDE_FROM_ALL)
add_executable(pos_core_session_tests tests/controller_session_test.cpp tests/controller_command_test.cpp)
target_link_libraries(pos_core_session_tests PRIVATE
  pos_core_session fake_cloud GTest::gtest GTest::gmock GTest::gtest_main)
target_compile_definitions(pos_core_session_tests PRIVATE ${POS_CORE_TEST_DEFINITIONS})
gtest_discover_tests(pos_core_session_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300)
# Not the concurrency library: a unit of it would bring files its tests never link in.
pos_unity(pos_core_session pos_core_session_tests)
