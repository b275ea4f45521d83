# Real loopback sockets, a fake QLab peer and liblo's command-line tools as an outside OSC program.
set(osc_io_tests
  ${CMAKE_CURRENT_LIST_DIR}/OSCUDPTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QLabOSCConnectionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OSCInteropTest.cpp)
tarnwick_add_test(NAME tarnwick-osc-io-tests LABEL io QT core SOURCES ${osc_io_tests}
                  LIBS tarnwick_osc_net Qt6::Network)
