# Runs the host build and the SH build (on sh3run, in MODE: --native or
# --interpreter) of one test program and fails unless both print the same
# and end with the same status.
execute_process(COMMAND ${HOST} OUTPUT_VARIABLE host_out RESULT_VARIABLE host_status)
execute_process(COMMAND ${RUNNER} ${MODE} ${PROGRAM} OUTPUT_VARIABLE sh_out ERROR_VARIABLE sh_err RESULT_VARIABLE sh_status)
if(host_out STREQUAL "")
  message(FATAL_ERROR "the host build printed nothing")
endif()
if(NOT sh_out STREQUAL host_out OR NOT sh_status EQUAL host_status)
  message(FATAL_ERROR "SH output (status ${sh_status}) differs from the host's (status ${host_status}):\n"
                      "--- host\n${host_out}--- sh3run\n${sh_out}${sh_err}")
endif()
message(STATUS "${host_out}")
