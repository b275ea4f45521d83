# The OSC transports: the UDP listener and sender and the QLab TCP connection. Qt lives here,
# never in the pure core above.
add_library(tarnwick_osc_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/NameLookups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OSCError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OSCUDP.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OSCUDPSender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QLabOSCConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QLabOSCConnection.h)
target_link_libraries(tarnwick_osc_net PUBLIC tarnwick_osc Qt6::Core Qt6::Network
                                       PRIVATE nlohmann_json::nlohmann_json)
