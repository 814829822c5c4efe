# The version set in project() is the one debian/changelog, NEWS and the installed metainfo
# name for the newest release. Run with -DVERSION= -DSOURCE_DIR= -DMETAINFO= -DRELEASE_DATE=.
set(problems "")

file(STRINGS "${SOURCE_DIR}/debian/changelog" changelog LIMIT_COUNT 1)
if(NOT changelog MATCHES "^corvana \\(([^)]+)\\)")
  string(APPEND problems "debian/changelog: no 'corvana (VERSION)' at the top\n")
else()
  set(entry "${CMAKE_MATCH_1}")
  # A Debian revision (1.0.0-2) packages the same upstream version.
  string(REGEX REPLACE "-[^-]*$" "" packaged "${entry}")
  if(NOT packaged STREQUAL VERSION)
    string(APPEND problems "debian/changelog names ${entry}, the project is ${VERSION}\n")
  endif()
endif()

file(STRINGS "${SOURCE_DIR}/NEWS" news REGEX "^[0-9]+\\.[0-9]+")
list(GET news 0 newest)
if(NOT newest MATCHES "^${VERSION} ")
  string(APPEND problems "NEWS starts with '${newest}', not with ${VERSION}\n")
endif()

file(READ "${METAINFO}" metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\" date=\"([^\"]*)\"" release "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION OR NOT CMAKE_MATCH_2 STREQUAL RELEASE_DATE)
  string(APPEND problems
         "metainfo's first release is '${CMAKE_MATCH_1}' of '${CMAKE_MATCH_2}', "
         "not ${VERSION} of ${RELEASE_DATE}\n")
endif()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "${VERSION} everywhere")
