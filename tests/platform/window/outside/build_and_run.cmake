# Builds the program outside the tree on the exported layer and runs it in the
# terminal presenter, answering its question with "y".
#   cmake -DSOURCE=<this folder> -DBINARY=<build folder> -DPLATFORM=<exported layer> -DCXX=<compiler>
#         -P build_and_run.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
                        -DCMAKE_CXX_COMPILER=${CXX} -DQuillowPlatform_DIR=${PLATFORM}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${BINARY}/answers.txt "y\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env QUILLOW_UI=terminal ${BINARY}/hello
                INPUT_FILE ${BINARY}/answers.txt
                OUTPUT_VARIABLE output
                RESULT_VARIABLE result
                TIMEOUT 60)
message("${output}")
if(NOT result EQUAL 0 OR NOT output MATCHES "All done\\.")
  message(FATAL_ERROR "the program built outside the tree ended with ${result}")
endif()
