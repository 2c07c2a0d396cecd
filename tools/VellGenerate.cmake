# vell_generate(<target> <table>...)
#
# Expands each schema table (<schema>.def) with tools/vellgen.py into
# <schema>/<schema>.h and <schema>/<schema>.cpp under the calling folder's
# build directory, adds the sources to <target> and puts that directory on
# the target's public include path, so that users write
#   #include "<schema>/<schema>.h"
# An edit of a table (or of the generator) regenerates at the next build.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VELL_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/vellgen.py)

function(vell_generate target)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  foreach(table ${ARGN})
    get_filename_component(table_path ${table} ABSOLUTE)
    get_filename_component(schema ${table} NAME_WE)
    file(RELATIVE_PATH table_name ${PROJECT_SOURCE_DIR} ${table_path})
    set(header ${out_dir}/${schema}/${schema}.h)
    set(source ${out_dir}/${schema}/${schema}.cpp)
    add_custom_command(
      OUTPUT ${header} ${source}
      COMMAND Python3::Interpreter ${VELL_GENERATOR} ${table_path} ${out_dir} ${table_name}
      DEPENDS ${table_path} ${VELL_GENERATOR}
      COMMENT "Generating the classes of ${schema}"
      VERBATIM)
    target_sources(${target} PRIVATE ${header} ${source})
  endforeach()
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
