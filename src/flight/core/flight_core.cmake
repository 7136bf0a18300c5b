# The flight rules as a target of their own: the flyer, the course plan, run records and the
# re-fly, with no UI, no scenes and no platform (only the engine's random streams). The game
# and the server link the same library, so both fly a record the same way; floating point is
# kept strict (no contraction into fused multiply-adds, no fast-math) so every build agrees.
set(DORVIK_FLIGHT_CORE_DIR ${CMAKE_SOURCE_DIR}/src/flight/core)
add_library(dorvik_flight_core STATIC
  ${DORVIK_FLIGHT_CORE_DIR}/flight_rules.cpp
  ${DORVIK_FLIGHT_CORE_DIR}/course_plan.cpp
  ${DORVIK_FLIGHT_CORE_DIR}/run_record.cpp
  ${DORVIK_FLIGHT_CORE_DIR}/refly.cpp
  ${DORVIK_FLIGHT_CORE_DIR}/daily_course.cpp)
# Its include root holds the engine and the core only, so nothing else can creep in.
set(flight_core_view ${CMAKE_BINARY_DIR}/layers/dorvik_flight_core)
file(MAKE_DIRECTORY ${flight_core_view}/flight)
foreach(link engine flight/core)
  file(REMOVE ${flight_core_view}/${link})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${link} ${flight_core_view}/${link} SYMBOLIC)
endforeach()
target_include_directories(dorvik_flight_core PRIVATE ${flight_core_view})
target_link_libraries(dorvik_flight_core PUBLIC dorvik_engine fmt::fmt)
target_compile_options(dorvik_flight_core PRIVATE -ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86|i.86|AMD64")
  target_compile_options(dorvik_flight_core PRIVATE -mfpmath=sse -msse2)
endif()

# The service's run checker made of the core: linked by the programs that host a service
# (dorvik-server, and the game for its embedded one); it registers itself at start, so the
# server's own files never include the game's.
if(TARGET dorvik_server_core)
  # Objects, not an archive: linked into a program they always come along, registrar and all.
  add_library(dorvik_flight_run_check OBJECT ${DORVIK_FLIGHT_CORE_DIR}/run_check_glue.cpp)
  # Its users see its one header, not the game's folders.
  set(run_check_view ${CMAKE_BINARY_DIR}/layers/dorvik_flight_run_check)
  file(MAKE_DIRECTORY ${run_check_view}/flight/core)
  file(REMOVE ${run_check_view}/flight/core/run_check_glue.h)
  file(CREATE_LINK ${DORVIK_FLIGHT_CORE_DIR}/run_check_glue.h
       ${run_check_view}/flight/core/run_check_glue.h SYMBOLIC)
  target_include_directories(dorvik_flight_run_check PRIVATE ${CMAKE_SOURCE_DIR}/src
                             INTERFACE ${run_check_view})
  target_link_libraries(dorvik_flight_run_check PUBLIC dorvik_flight_core dorvik_server_core)
  if(TARGET dorvik-server)
    target_link_libraries(dorvik-server PRIVATE dorvik_flight_run_check)
  endif()
endif()
