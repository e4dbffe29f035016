# cmake -DHXHUB=<hxhub> -DSEED=<csv> -DOUT=<hub file> -P make-samplehub.cmake
# Builds the hub beside its final name and moves it there only when every step worked. Its one
# authorised entry is :every-local-user (platform/hub/core/hubuser.h): every user of the machine
# may list the sample hub of an installation, and the hub names no user of the build machine.
set(tmp ${OUT}.new)
file(REMOVE ${tmp})
execute_process(COMMAND ${HXHUB} create ${tmp} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${HXHUB} import ${tmp} ${SEED} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${HXHUB} authorize ${tmp} :every-local-user OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${tmp} ${OUT})
