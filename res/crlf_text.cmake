# cmake -DINPUT=<plain text> -DOUTPUT=<file> -P crlf_text.cmake
# Writes the text with CRLF line breaks and no break after the last line, as a
# multi-line edit control shows it; only printable 7-bit ASCII is accepted.
file(READ "${INPUT}" text)
file(SIZE "${INPUT}" size)
string(LENGTH "${text}" length)
if(NOT length EQUAL size OR text MATCHES "[^\n -~]")
  message(FATAL_ERROR "${INPUT}: only printable 7-bit ASCII and line breaks are allowed")
endif()
string(REGEX REPLACE "\n+$" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
