# Turns a binary file into a std::string_view accessor, regenerated when the file changes.
function(krov_orders_embed_binary input function output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR byteCount "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE ${output}.tmp
    "#include <string_view>\nnamespace krov::devapi::orders {\nnamespace {\nconst unsigned char kBytes[] = {${bytes}};\n}\nstd::string_view ${function}() {\n  return std::string_view(reinterpret_cast<const char*>(kBytes), ${byteCount});\n}\n}\n")
  file(COPY_FILE ${output}.tmp ${output} ONLY_IF_DIFFERENT)
endfunction()
