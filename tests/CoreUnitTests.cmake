# The unit tests of the layers below the console that build for every system, declared once
# for the Linux build (tests/CMakeLists.txt) and the Windows build (tests/windows/), each of
# which defines nuv_test(name SOURCES ... LIBS ...) with sources relative to this folder.

nuv_test(protocol_tests
  SOURCES
    protocol/field_test.cpp
    protocol/packet_encoding_test.cpp
    protocol/registry_test.cpp
    protocol/framer_test.cpp
    protocol/packet_stream_test.cpp
    protocol/random_stream_test.cpp
  LIBS nuv_protocol)

add_library(nuv_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/support/ScriptedLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/HubPackets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/FakeHub.cpp)
target_link_libraries(nuv_test_support PUBLIC nuv_link)

nuv_test(link_tests
  SOURCES
    link/com_ports_test.cpp
    link/com_port_name_test.cpp
    link/network_port_name_test.cpp
    link/hub_port_line_test.cpp
    link/exchange_test.cpp
    link/keepalive_guard_test.cpp
    link/slow_link_test.cpp
    link/send_each_once_test.cpp
    link/module_commands_test.cpp
  LIBS nuv_link nuv_test_support Threads::Threads)

nuv_test(bootloader_tests
  SOURCES
    bootloader/frame_codec_test.cpp
    bootloader/payloads_test.cpp
    bootloader/firmware_version_test.cpp
    bootloader/boot_loader_target_test.cpp
  LIBS nuv_bootloader)

nuv_test(device_tests
  SOURCES
    device/FakeChip.cpp
    device/motor_test.cpp
    device/servo_test.cpp
    device/pins_test.cpp
    device/i2c_test.cpp
    device/color_sensor_test.cpp
    device/imu_test.cpp
    device/module_test.cpp
    device/failure_paths_test.cpp
    device/emergency_stop_test.cpp
  LIBS nuv_device nuv_test_support)

nuv_test(recording_tests
  SOURCES recording/csv_test.cpp
  LIBS nuv_recording)
