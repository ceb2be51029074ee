# SQLite for the catalogue database: the target mebra_sqlite3.
# Linux and macOS link the system library. The Windows cross build compiles
# Debian's SQLite from its single-file form (sqlite3.c, sqlite3.h), made by
# cmake/sqlite-amalgamation.sh, and links it statically into mebra.exe.
if(WIN32)
  set(MEBRA_SQLITE_SOURCE_DIR ${CMAKE_BINARY_DIR}/sqlite CACHE PATH
      "Directory holding sqlite3.c and sqlite3.h for the Windows build")
  if(NOT EXISTS ${MEBRA_SQLITE_SOURCE_DIR}/sqlite3.c OR
     NOT EXISTS ${MEBRA_SQLITE_SOURCE_DIR}/sqlite3.h)
    message(FATAL_ERROR "No sqlite3.c and sqlite3.h in ${MEBRA_SQLITE_SOURCE_DIR}: "
            "run cmake/sqlite-amalgamation.sh ${MEBRA_SQLITE_SOURCE_DIR} "
            "(make windows does)")
  endif()
  enable_language(C)
  add_library(mebra_sqlite3 STATIC ${MEBRA_SQLITE_SOURCE_DIR}/sqlite3.c)
  target_include_directories(mebra_sqlite3 SYSTEM PUBLIC ${MEBRA_SQLITE_SOURCE_DIR})
  # The options of Debian's own build that change what SQL does, so that a
  # database behaves alike on both systems, plus the full-text index. Not
  # taken over: extension loading (never used here) and URI file names (a
  # name given by the user is always a plain path).
  target_compile_definitions(mebra_sqlite3 PRIVATE
      SQLITE_ENABLE_FTS5
      SQLITE_THREADSAFE=1
      SQLITE_SECURE_DELETE
      SQLITE_LIKE_DOESNT_MATCH_BLOBS
      SQLITE_OMIT_LOAD_EXTENSION)
  # Upstream code: its warnings are not ours to fix.
  target_compile_options(mebra_sqlite3 PRIVATE -w)
else()
  find_package(SQLite3 REQUIRED)
  add_library(mebra_sqlite3 INTERFACE)
  target_link_libraries(mebra_sqlite3 INTERFACE SQLite::SQLite3)
endif()
