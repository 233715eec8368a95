# The time each test may take before CTest ends it, so that a fault which
# makes a test hang (a loop that never converges, a child that never ends)
# fails that test within about two minutes instead of holding up the run.
# CTest includes this file once per test program, after the program's tests
# are discovered; WEXAL_TEST_LIST names the variable that lists them.
#
# The figures are at least four times the longest each test was measured to
# take under AddressSanitizer on a loaded machine (load 30 on 15 CPUs). WEXAL_TEST_SCALE multiplies
# them, as it multiplies the random cases; under WEXAL_SLOW_TESTS=1 the
# tests it lengthens (settings 8 to 14, products of 2^26 and more) may take
# up to an hour.

# Seconds for any test not named below.
set(wexal_default_timeout 60)
# Regular expressions on the test names, and their seconds: the tests that
# run whole settings of seconds each under the sanitizers (the signal, file
# size and terminal tests of wexal-cli, the identical numbers of every team),
# the long random products, and the rounding margin at the largest lengths,
# which alone takes over a minute under the sanitizers on a loaded machine.
set(wexal_timeouts
    "^ProductRounding\\.MarginAtTheLargestLengths" 240
    "IdenticalNumbers\\.|HalfArrays\\.|BigResiduals\\.|BigProductsInParts\\.|ProductsInPartsMargin\\.|BigProducts\\.LongLengths" 120
    "CliSignalTest\\.|CliJsonTest\\.(SecondSignal|Interrupted)|FileSizeLimitTest\\." 120
    "CliTerminalTest\\.|SharedDirectoryTest\\.TwoRunsAtOnce|LockBetweenRuns" 120)
set(wexal_slow_tests "DigestTableTest\\.|LongSettingRunTest\\.|ProductsInPartsMargin\\.")

set(wexal_scale 1)
if("$ENV{WEXAL_TEST_SCALE}" MATCHES "^[1-9][0-9]*$")
  set(wexal_scale "$ENV{WEXAL_TEST_SCALE}")
endif()

foreach(wexal_test IN LISTS ${WEXAL_TEST_LIST})
  set(wexal_timeout ${wexal_default_timeout})
  set(wexal_rest ${wexal_timeouts})
  while(wexal_rest)
    list(POP_FRONT wexal_rest wexal_pattern wexal_seconds)
    if(wexal_test MATCHES "${wexal_pattern}")
      set(wexal_timeout ${wexal_seconds})
      break()
    endif()
  endwhile()
  math(EXPR wexal_timeout "${wexal_timeout} * ${wexal_scale}")
  if("$ENV{WEXAL_SLOW_TESTS}" STREQUAL "1" AND wexal_test MATCHES "${wexal_slow_tests}")
    set(wexal_timeout 3600)
  endif()
  set_tests_properties("${wexal_test}" PROPERTIES TIMEOUT ${wexal_timeout})
endforeach()
