# corva-app-bench: the standalone program's start to first frame, its audio callback
# against the plug-in alone, and a minute through a JACK dummy server (CPU, xruns).
if(TARGET corva_app_window)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CORVA_BENCH_JACK REQUIRED IMPORTED_TARGET jack)
  add_executable(corva-app-bench ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp)
  target_link_libraries(corva-app-bench PRIVATE corva_app_window PkgConfig::CORVA_BENCH_JACK)
  target_include_directories(corva-app-bench PRIVATE ${PROJECT_SOURCE_DIR})
  corva_warnings(corva-app-bench)
  if(CORVA_TESTS)
    # Its usage, and jackd's own reason when its server does not start (here: no drivers).
    add_test(NAME app_bench_usage COMMAND corva-app-bench --help)
    set_tests_properties(app_bench_usage PROPERTIES PASS_REGULAR_EXPRESSION "^Usage: corva-app-bench ")
    add_test(NAME app_bench_jack_failure COMMAND corva-app-bench --no-window --seconds 0.2)
    set_tests_properties(app_bench_jack_failure PROPERTIES LABELS jack TIMEOUT 60
      ENVIRONMENT "JACK_DRIVER_DIR=/nonexistent;https_proxy=http://127.0.0.1:1;no_proxy=localhost,127.0.0.1"
      PASS_REGULAR_EXPRESSION "jack: the server did not start: Could not open driver directory /nonexistent")
  endif()
endif()
