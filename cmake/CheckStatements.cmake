# cmake -DSOURCE_DIR=<top> -P CheckStatements.cmake
#
# Every statement of the workstation runs through DbQuery and every transaction through DbBegin /
# DbCommit / DbRollback (core/db/query.h), the one place that opens a dropped connection again.
# Fails naming every program file that runs a statement or a transaction past it.

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckStatements: SOURCE_DIR not given")
endif()

set(errors "")
foreach(folder platform core capture patients reports site shell)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(rel ${files})
    if(rel MATCHES "^core/db/query\\.(cpp|h)$")
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${rel} lines REGEX "QSqlQuery|QSqlTableModel|QSqlQueryModel|\\.(transaction|commit|rollback)\\(\\)")
    foreach(line ${lines})
      if(line MATCHES "QSqlQuery|QSqlTableModel|QSqlQueryModel")
        list(APPEND errors "${rel}: a statement past DbQuery: ${line}")
      elseif(line MATCHES "\\.transaction\\(\\)" OR
             line MATCHES "(^|[^A-Za-z_])(db|conn|database|m_db|connection|mod)(\\(\\))?\\.(commit|rollback)\\(\\)")
        list(APPEND errors "${rel}: a transaction past DbBegin/DbCommit/DbRollback: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors)
  list(JOIN errors "\n" text)
  message(FATAL_ERROR "Statements that bypass the reconnect:\n${text}")
endif()
