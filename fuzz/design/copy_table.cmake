# Copies the design table a package holds (tavrin-design-*.csv) to TO:
#   cmake -DPACKAGE=FOLDER -DTO=FILE -P copy_table.cmake
file(GLOB tables "${PACKAGE}/tavrin-design-*.csv")
list(LENGTH tables count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${PACKAGE} holds ${count} design tables, not one")
endif()
file(COPY_FILE ${tables} ${TO})
