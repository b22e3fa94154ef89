# TAVRO_SHOP_FILE_SOURCES: a digest of what a generated shop file is made from (the generator,
# the table definitions and their code generator, the file's creation, derived tables and
# search indexes, the posting rules). Cached shop files carry it in their name; CMake configures
# again when one of these files changes.
file(GLOB_RECURSE tavro_shop_inputs CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/bench/support/shop_file_generator.*
  ${CMAKE_SOURCE_DIR}/src/core/database/schema/*.toml
  ${CMAKE_SOURCE_DIR}/src/core/database/app_database.cpp
  ${CMAKE_SOURCE_DIR}/src/core/database/running_totals.cpp
  ${CMAKE_SOURCE_DIR}/src/core/database/search_indexes.cpp
  ${CMAKE_SOURCE_DIR}/src/core/accounting/*
  ${CMAKE_SOURCE_DIR}/src/features/operations/*posting_rules*
  ${CMAKE_SOURCE_DIR}/tools/gen_tables.py)
list(SORT tavro_shop_inputs)
set(tavro_shop_digests "")
foreach(input IN LISTS tavro_shop_inputs)
  file(SHA256 ${input} digest)
  string(APPEND tavro_shop_digests "${digest}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tavro_shop_inputs})
string(SHA256 tavro_shop_digest "${tavro_shop_digests}")
string(SUBSTRING "${tavro_shop_digest}" 0 12 TAVRO_SHOP_FILE_SOURCES)
