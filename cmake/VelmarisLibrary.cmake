# velmaris_add_library(<target> PUBLIC_HEADERS <headers...> SOURCES <files...>)
# A static library of the folder it is called from, with an include root of its own: its public
# headers are linked under ${CMAKE_BINARY_DIR}/layers/public/<target>/<folder>/, so "<folder>/X.h"
# is found only by what links <target>, and only for a public X.h. The library itself (and a
# white-box test, see velmaris_private_includes) sees every header of it through a second root.
# A public header that includes a header of its own folder by a bare name ("Y.h") needs Y.h
# public too: the compiler looks beside the linked path. tools/layers/check_layers.py says so.
set(VELMARIS_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)

function(velmaris_add_library target)
    cmake_parse_arguments(ARG "" "" "PUBLIC_HEADERS;SOURCES" ${ARGN})
    if(ARG_SOURCES)
        add_library(${target} STATIC ${ARG_PUBLIC_HEADERS} ${ARG_SOURCES})
        target_link_libraries(${target} PUBLIC velmaris_common)
    else()
        # Headers only (a protocol shared by two programs).
        add_library(${target} INTERFACE ${ARG_PUBLIC_HEADERS})
    endif()
    velmaris_stage_headers(${target} PUBLIC_HEADERS ${ARG_PUBLIC_HEADERS} SOURCES ${ARG_SOURCES})
    velmaris_layers_register(${target} PUBLIC_HEADERS ${ARG_PUBLIC_HEADERS} SOURCES ${ARG_SOURCES})
endfunction()

# velmaris_add_program(<target> SOURCES <files...>): an executable whose own headers are spelled
# "<folder>/X.h", as in a library.
function(velmaris_add_program target)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    add_executable(${target} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE velmaris_common)
    velmaris_stage_headers(${target} SOURCES ${ARG_SOURCES})
    velmaris_layers_register(${target} SOURCES ${ARG_SOURCES})
endfunction()

function(velmaris_stage_headers target)
    cmake_parse_arguments(ARG "" "" "PUBLIC_HEADERS;SOURCES" ${ARGN})
    cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME folder)
    set(public_root ${VELMARIS_LAYERS_DIR}/public/${target})
    set(private_root ${VELMARIS_LAYERS_DIR}/private/${target})
    # Made again at each configure, so a header taken off a list is no longer found.
    file(REMOVE_RECURSE ${public_root} ${private_root})
    file(MAKE_DIRECTORY ${public_root}/${folder} ${private_root}/${folder})
    set(private_headers)
    foreach(file IN LISTS ARG_SOURCES)
        if(file MATCHES "\\.h$")
            list(APPEND private_headers ${file})
        endif()
    endforeach()
    set(here ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(header IN LISTS ARG_PUBLIC_HEADERS)
        file(CREATE_LINK ${here}/${header} ${public_root}/${folder}/${header} SYMBOLIC)
    endforeach()
    foreach(header IN LISTS ARG_PUBLIC_HEADERS private_headers)
        file(CREATE_LINK ${here}/${header} ${private_root}/${folder}/${header} SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL INTERFACE_LIBRARY)
        target_include_directories(${target} INTERFACE ${public_root})
    else()
        target_include_directories(${target} INTERFACE ${public_root} PRIVATE ${private_root})
    endif()
endfunction()

# velmaris_private_includes(<target> <library>): <target> (a white-box test or a fuzz target)
# also sees the private headers of <library>.
function(velmaris_private_includes target library)
    target_include_directories(${target} PRIVATE ${VELMARIS_LAYERS_DIR}/private/${library})
endfunction()

# velmaris_layers_register(<target> [PUBLIC_HEADERS <headers...>] SOURCES <files...>): the files
# of a program or library under src/, for the layer check (tools/layers/check_layers.py). Paths are
# relative to the calling folder.
function(velmaris_layers_register target)
    cmake_parse_arguments(ARG "" "" "PUBLIC_HEADERS;SOURCES" ${ARGN})
    set(lines)
    foreach(kind public private)
        if(kind STREQUAL public)
            set(files ${ARG_PUBLIC_HEADERS})
        else()
            set(files ${ARG_SOURCES})
        endif()
        foreach(file IN LISTS files)
            cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
            cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
            string(APPEND lines "file\t${target}\t${kind}\t${file}\n")
        endforeach()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY VELMARIS_LAYER_TARGETS ${target})
    set_property(GLOBAL APPEND_STRING PROPERTY VELMARIS_LAYER_FILES "${lines}")
endfunction()

# Writes what the check reads: every registered file and every target's link list. Called once,
# at the end of the root CMakeLists.txt, when every link list is complete.
function(velmaris_layers_write)
    get_property(targets GLOBAL PROPERTY VELMARIS_LAYER_TARGETS)
    get_property(lines GLOBAL PROPERTY VELMARIS_LAYER_FILES)
    foreach(target IN LISTS targets)
        get_target_property(links ${target} LINK_LIBRARIES)
        set(ours)
        foreach(link IN LISTS links)
            if(link IN_LIST targets)
                list(APPEND ours ${link})
            endif()
        endforeach()
        list(JOIN ours " " ours)
        string(APPEND lines "links\t${target}\t${ours}\n")
    endforeach()
    file(WRITE ${VELMARIS_LAYERS_DIR}/targets.txt "${lines}")
endfunction()
