# Reads a description of options as the build does (cmake/hxoptions.cmake) and writes what
# the build makes of it into OUTPUT: the module's and the host's headers, and the completion's
# words and arms (completion.txt).
#   cmake -DSOURCE_DIR=... -DDESCRIPTION=... -DOUTPUT=... -P read-description.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/hxoptions.cmake)
hx_options_read(T ${DESCRIPTION})
hx_options_module_header(T ${OUTPUT})
hx_options_host_header(T ListSystems ${OUTPUT})
hx_options_completion(T)
hx_options_write(${OUTPUT}/completion.txt
                 "${T_OPTION_WORDS}\n${T_COMPLETED}\n${T_VALUE_ARMS}\n")
