# cmake -DHXHUB=<hxhub> -DSEED=<csv> -DOUT=<hub file> -P make-samplehub.cmake
# Builds the hub beside its final name and moves it there only when every step worked.
set(tmp ${OUT}.new)
file(REMOVE ${tmp})
execute_process(COMMAND ${HXHUB} create ${tmp} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${HXHUB} import ${tmp} ${SEED} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${HXHUB} authorize ${tmp} --me COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${tmp} ${OUT})
