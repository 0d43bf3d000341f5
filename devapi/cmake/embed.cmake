# Turns a text file into a C++ string constant, regenerated when the file changes.
function(krov_embed_text input symbol output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${input})
  file(READ ${input} content)
  set(delim "krov_embedded")
  file(WRITE ${output}.tmp
    "#include <string_view>\nnamespace krov::devapi {\nextern const std::string_view ${symbol};\nconst std::string_view ${symbol} = R\"${delim}(${content})${delim}\";\n}\n")
  file(COPY_FILE ${output}.tmp ${output} ONLY_IF_DIFFERENT)
endfunction()
