# SQLite for the catalogue database, as the INTERFACE target mebra_sqlite3.
#
# Linux and other POSIX hosts: the system library (Debian's libsqlite3-dev),
# built with FTS5 and its trigram tokenizer.
add_library(mebra_sqlite3 INTERFACE)
if(WIN32)
  # Windows: a static SQLite built from source with the cross compiler, FTS5
  # enabled, belongs here. Until it is, the build goes without the database:
  # /S= then reports that the database cannot be opened.
  target_compile_definitions(mebra_sqlite3 INTERFACE MEBRA_NO_SQLITE)
else()
  find_package(SQLite3 REQUIRED)
  target_link_libraries(mebra_sqlite3 INTERFACE SQLite::SQLite3)
endif()
