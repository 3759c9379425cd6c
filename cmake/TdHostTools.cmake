# The build-time tools of a cross build (WebAssembly) are a native build's:
# TD_HOST_TOOLS names its bin/ folder (scripts/build-web.sh makes it).
if(NOT TD_HOST_TOOLS OR NOT EXISTS ${TD_HOST_TOOLS}/embed_picture)
  message(FATAL_ERROR "TD_HOST_TOOLS must name a native build's bin/ with embed_picture and "
                      "embed_font (scripts/build-web.sh)")
endif()
foreach(tool embed_picture embed_font)
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${TD_HOST_TOOLS}/${tool})
endforeach()
