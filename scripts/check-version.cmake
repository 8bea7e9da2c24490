# Holds every written copy of the version to its one source, the manifest's identity (app/manifest/identity.json):
# the web application's package.json and its lock file. Prints each copy that differs and fails.
# Usage: cmake -DSOURCE_DIR=<repository root> -P scripts/check-version.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<repository root> -P check-version.cmake")
endif()

file(READ ${SOURCE_DIR}/app/manifest/identity.json identity)
string(JSON version GET "${identity}" version)

set(differs "")
file(READ ${SOURCE_DIR}/web/package.json package)
string(JSON package_version GET "${package}" version)
if(NOT package_version STREQUAL version)
  list(APPEND differs "web/package.json has ${package_version}")
endif()
file(READ ${SOURCE_DIR}/web/package-lock.json lock)
string(JSON lock_version GET "${lock}" version)
string(JSON lock_root_version GET "${lock}" packages "" version)
if(NOT lock_version STREQUAL version OR NOT lock_root_version STREQUAL version)
  list(APPEND differs "web/package-lock.json has ${lock_version} and ${lock_root_version}")
endif()

if(differs)
  list(JOIN differs "; " text)
  message(FATAL_ERROR "the version is ${version} (app/manifest/identity.json), but ${text}")
endif()
