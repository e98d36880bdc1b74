# The Wayland tests: sway on its headless backend (support/sway.h), with a
# keyboard and a pointer of the tests' own through the virtual-keyboard and
# virtual-pointer protocols (support/wayland_input.cpp). They are built only
# where sway, the Wayland and XKB client libraries and GTK 3 are installed
# (`scripts/install-deps.sh test` installs them).
find_program(BRONDAVI_SWAY sway)
find_program(BRONDAVI_WAYLAND_SCANNER wayland-scanner)
pkg_check_modules(WAYLAND_TEST IMPORTED_TARGET wayland-client xkbcommon json-glib-1.0)
pkg_check_modules(GTK3_CLIENT IMPORTED_TARGET gtk+-3.0)
if(NOT BRONDAVI_SWAY OR NOT BRONDAVI_WAYLAND_SCANNER OR NOT WAYLAND_TEST_FOUND OR NOT GTK3_CLIENT_FOUND)
  message(STATUS "The Wayland tests are not built: they need sway, wayland-scanner, "
                 "wayland-client, xkbcommon, json-glib-1.0 and gtk+-3.0")
  return()
endif()

set(protocols ${PROJECT_SOURCE_DIR}/tests/support/protocols)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/protocols)
set(protocol_sources)
foreach(protocol virtual-keyboard-unstable-v1 wlr-virtual-pointer-unstable-v1)
  add_custom_command(
    OUTPUT ${generated}/${protocol}-client-protocol.h ${generated}/${protocol}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${BRONDAVI_WAYLAND_SCANNER} client-header ${protocols}/${protocol}.xml ${generated}/${protocol}-client-protocol.h
    COMMAND ${BRONDAVI_WAYLAND_SCANNER} private-code ${protocols}/${protocol}.xml ${generated}/${protocol}-protocol.c
    DEPENDS ${protocols}/${protocol}.xml
    VERBATIM)
  list(APPEND protocol_sources ${generated}/${protocol}-client-protocol.h ${generated}/${protocol}-protocol.c)
endforeach()

add_executable(wayland-input ../support/wayland_input.cpp ${protocol_sources})
target_include_directories(wayland-input PRIVATE ${generated})
target_link_libraries(wayland-input PRIVATE PkgConfig::WAYLAND_TEST)
target_compile_options(wayland-input PRIVATE ${BRONDAVI_WARNINGS})

add_library(wayland-support STATIC ../support/sway.cpp ../support/process.cpp)
target_include_directories(wayland-support PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(wayland-support PUBLIC PkgConfig::WAYLAND_TEST)
target_compile_options(wayland-support PRIVATE ${BRONDAVI_WARNINGS})
target_compile_definitions(wayland-support PRIVATE "BRONDAVI_WAYLAND_INPUT=\"$<TARGET_FILE:wayland-input>\"")
add_dependencies(wayland-support wayland-input)

# The harness against a small GTK 3 client of its own.
add_executable(wayland-client wayland_client.cpp)
target_link_libraries(wayland-client PRIVATE PkgConfig::GTK3_CLIENT)
target_compile_options(wayland-client PRIVATE ${BRONDAVI_WARNINGS})
add_executable(test_wayland_harness test_wayland_harness.cpp)
target_link_libraries(test_wayland_harness PRIVATE wayland-support GTest::gmock GTest::gtest_main)
target_compile_options(test_wayland_harness PRIVATE ${BRONDAVI_WARNINGS})
target_compile_definitions(test_wayland_harness PRIVATE "BRONDAVI_WAYLAND_CLIENT=\"$<TARGET_FILE:wayland-client>\"")
add_dependencies(test_wayland_harness wayland-client)
brondavi_add_test(test_wayland_harness wayland 90 test_wayland_harness)

# The game on the compositor: the GTK 3 build alone, since GTK 2 has no Wayland backend.
if(BRONDAVI_GTK EQUAL 3)
  add_executable(test_wayland test_wayland.cpp world.cpp)
  target_link_libraries(test_wayland PRIVATE wayland-support accessibility-bus PkgConfig::ATSPI PkgConfig::XTST
                        PkgConfig::X11 PkgConfig::PIXBUF GTest::gmock GTest::gtest)
  target_compile_options(test_wayland PRIVATE ${BRONDAVI_WARNINGS})
  target_compile_definitions(test_wayland PRIVATE
    "BRONDAVI_BINARY=\"$<TARGET_FILE:brondavi>\""
    "BRONDAVI_PACED_BINARY=\"$<TARGET_FILE:paced_game>\""
    "E2E_SHOT_DIR=\"${CMAKE_CURRENT_BINARY_DIR}/../e2e-shots\"")
  add_dependencies(test_wayland brondavi paced_game)
  brondavi_add_test(test_wayland wayland 240 test_wayland)
endif()
