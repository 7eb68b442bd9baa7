# velmaris_add_test(<name> SOURCES <files...> LIBS <targets...> [WHITE_BOX <libraries...>]
#                   [TIMEOUT <seconds>] [LABELS <labels...>])
# Builds a Qt Test executable and registers it with CTest, headless. WHITE_BOX: the test also sees
# the private headers of these libraries (it tests a class inside them).
function(velmaris_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;WHITE_BOX;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE velmaris_common Qt6::Test ${ARG_LIBS})
    foreach(library IN LISTS ARG_WHITE_BOX)
        velmaris_private_includes(${name} ${library})
    endforeach()
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
        LABELS "${ARG_LABELS}")
endfunction()
