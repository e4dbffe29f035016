# The build refuses what the Layers table refuses: a scratch source that includes one header
# is compiled exactly as a source of a piece is (its command in compile_commands.json, with the
# scratch source in its place and -fsyntax-only); a header the piece may not reach must fail
# for not being found, one it may include must compile.
# cmake -DCOMMANDS=<build>/compile_commands.json -DSOURCE_DIR=<src> -DSCRATCH=<dir> -P compile-probe.cmake

# SOURCE (of the piece, relative to the source root) | HEADER | refused or compiles
set(cases
  "platform/hub/query/hubquery.cpp|platform/hub/answer/hubanswer.h|refused"
  "platform/hub/query/hubquery.cpp|platform/hub/core/hubstatus.h|compiles"
  "platform/hub/server/hubserver.cpp|platform/hub/sqlite/sqlitehub.h|refused"
  "platform/hub/server/hubserver.cpp|platform/hub/storage/hubconnection.h|compiles"
  "platform/hub/admin/hubadmin.cpp|platform/hub/postgres/pghub.h|refused"
  "platform/hub/admin/hxhub.cpp|platform/hub/service/hubdaemon.h|refused"
  "platform/hub/admin/hubadmin.cpp|platform/hub/storage/hubstorage.h|compiles"
  "platform/hub/client/hubnetclient.cpp|platform/hub/service/hubdaemon.h|refused"
  "platform/hub/client/hubnetclient.cpp|platform/hub/service/hubprotocol.h|compiles"
  "platform/hub/sqlite/sqlitehub.cpp|platform/hub/postgres/pghub.h|refused"
  "platform/hostsvc/hxsession.cpp|platform/hub/sqlite/sqlitehub.h|refused"
  "platform/hostsvc/hxsession.cpp|platform/hxcli/hxclihub.h|refused"
  "platform/hostsvc/hxsession.cpp|platform/hub/client/hubclient.h|compiles"
  "platform/hxcli/hxcliargs.cpp|platform/hub/admin/hubadmin.h|refused"
  "platform/hxcli/hxcliargs.cpp|platform/hostsvc/hxsession.h|compiles"
  "vrx/cli/vrxclitext.cpp|platform/base/hxstatus.h|refused"
  "vrx/cli/vrxclitext.cpp|host/hostsvc.h|compiles"
  "platform/text/vrxstring.cpp|platform/hub/core/hubstatus.h|refused"
  "platform/cmdline/cmdoptions.cpp|platform/hxcli/hxcliargs.h|refused")

file(READ ${COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  string(JSON directory GET "${commands}" ${i} directory)
  string(JSON command GET "${commands}" ${i} command)
  string(MD5 key "${file}")
  set(command_${key} "${command}")
  set(directory_${key} "${directory}")
endforeach()

file(MAKE_DIRECTORY ${SCRATCH})
set(failures 0)
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 source)
  list(GET case 1 header)
  list(GET case 2 expected)
  math(EXPR n "${n} + 1")
  string(MD5 key "${SOURCE_DIR}/${source}")
  if(NOT DEFINED command_${key})
    message(SEND_ERROR "${source} is not in ${COMMANDS}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  # The piece's command, the source and the object replaced by the scratch source.
  separate_arguments(args UNIX_COMMAND "${command_${key}}")
  set(probe_args "")
  set(skip OFF)
  foreach(arg IN LISTS args)
    if(skip)
      set(skip OFF)
    elseif(arg STREQUAL "-o" OR arg STREQUAL "-c" OR arg MATCHES "^-M[FTQ]$")
      set(skip ON)
    elseif(NOT arg MATCHES "^-M[DM]?D?$")
      list(APPEND probe_args "${arg}")
    endif()
  endforeach()
  set(probe ${SCRATCH}/probe${n}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  execute_process(COMMAND ${probe_args} -fsyntax-only ${probe}
                  WORKING_DIRECTORY ${directory_${key}}
                  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
  string(FIND "${errors}" "${header}" named)
  if(expected STREQUAL "compiles" AND result EQUAL 0)
    message(STATUS "ok   ${source}'s piece may include ${header}")
  elseif(expected STREQUAL "refused" AND NOT result EQUAL 0 AND NOT named EQUAL -1
         AND errors MATCHES "No such file|file not found")
    message(STATUS "ok   ${source}'s piece may not include ${header}: not found")
  else()
    message(SEND_ERROR "${source} with ${header} should be ${expected} (exit ${result}):\n"
                       "${errors}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${n} cases wrong")
endif()
