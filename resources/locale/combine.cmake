# Joins the PO files of this folder into one, for msgfmt: one header, then
# every file's messages without its own header. Every file must be UTF-8
# (keys that are not UTF-8 are written as \xHH escapes).
#
#   cmake -DOUTPUT=combined.po -DINPUTS="a.po;b.po" [-DLANGUAGE=en] -P combine.cmake
if(NOT LANGUAGE)
  set(LANGUAGE ja)
endif()
set(combined "msgid \"\"\nmsgstr \"\"\n\"Language: ${LANGUAGE}\\n\"\n\"MIME-Version: 1.0\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\"Content-Transfer-Encoding: 8bit\\n\"\n")
list(SORT INPUTS)
foreach(input IN LISTS INPUTS)
  file(READ "${input}" text)
  if(text MATCHES "charset=([^\\\\\"]*)")
    string(TOUPPER "${CMAKE_MATCH_1}" charset)
    if(NOT charset STREQUAL "UTF-8")
      message(FATAL_ERROR "${input}: charset ${CMAKE_MATCH_1}; catalogue sources must be UTF-8")
    endif()
  endif()
  # The header: msgid "" followed by msgstr "" and its continuation lines.
  string(REGEX REPLACE "(^|\n)msgid \"\"\nmsgstr \"\"\n(\"[^\n]*\"\n)*" "\\1" text "${text}")
  string(APPEND combined "\n# ---- ${input}\n${text}")
endforeach()
file(WRITE "${OUTPUT}" "${combined}")
