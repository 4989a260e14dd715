# The include file of zephmat's man page: the hand-written sections of
# zephmat.h2m, then one section per command with that command's own --help,
# so that the page covers every command and every option as the program
# itself states them.
#   cmake -D ZEPHMAT=... -D SECTIONS=zephmat.h2m -D OUTPUT=... -P ZephmatManPage.cmake
file(READ ${SECTIONS} text)
string(APPEND text "\n[COMMANDS]\n")
foreach(command show export preview batch job)
  execute_process(COMMAND ${ZEPHMAT} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "zephmat ${command} --help failed: ${result}")
  endif()
  # roff: a backslash is \e, a line starting with . or ' is not a request.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS zephmat ${command}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
