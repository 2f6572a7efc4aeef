# Compiler cache, sanitizers and fuzzing instrumentation: applied to every target of the
# configuration (JUCE's modules included), so one build folder is one consistent binary.

find_program(VYN_CCACHE ccache)
if(VYN_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${VYN_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${VYN_CCACHE}")
endif()

if(VYN_SANITIZE)
    add_compile_options(-fsanitize=${VYN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${VYN_SANITIZE})
endif()

if(VYN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VYN_FUZZ needs clang (libFuzzer)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
