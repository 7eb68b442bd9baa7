# velmaris_add_test(<name> SOURCES <files...> LIBS <targets...> [WHITE_BOX <libraries...>]
#                   [TIMEOUT <seconds>] [LABELS <labels...>] [SHARDS <count>])
# Builds a Qt Test executable and registers it with CTest, headless. WHITE_BOX: the test also sees
# the private headers of these libraries (it tests a class inside them). With SHARDS, the executable's
# functions and data rows are dealt out to <count> entries <name>_1 ... <name>_<count>, which
# CTest runs side by side.
function(velmaris_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS" "SOURCES;LIBS;WHITE_BOX;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE velmaris_common Qt6::Test ${ARG_LIBS})
    foreach(library IN LISTS ARG_WHITE_BOX)
        velmaris_private_includes(${name} ${library})
    endforeach()
    set(entries)
    if(ARG_SHARDS)
        foreach(index RANGE 1 ${ARG_SHARDS})
            add_test(NAME ${name}_${index}
                     COMMAND ${CMAKE_COMMAND} -DTEST=$<TARGET_FILE:${name}> -DINDEX=${index} -DCOUNT=${ARG_SHARDS}
                             -P ${PROJECT_SOURCE_DIR}/cmake/RunQtTestShard.cmake)
            list(APPEND entries ${name}_${index})
        endforeach()
    else()
        add_test(NAME ${name} COMMAND ${name})
        set(entries ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${entries} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
        LABELS "${ARG_LABELS}")
endfunction()
