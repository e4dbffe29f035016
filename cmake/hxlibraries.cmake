# The outside libraries every part of the project links through: hx::sqlite3, hx::expat and
# hx::utf8proc.
#
# SQLite and utf8proc are linked from their static archives (Debian's -dev packages ship them,
# built position-independent) where HX_STATIC_LIBRARIES is on and the archive is found, else
# from their shared objects. Linked in, a library costs the loader nothing at start-up: no
# file to map, and none of the symbol bindings that libsqlite3.so alone asks for at load (it
# is linked with BIND_NOW: some 1,600 of them, each looked up through every object hxcli has
# loaded before it). A one-row listing takes 0.47 ms less, a large one 4 to 8 % less (docs/performance.md).
#
# expat is the exception: it is always linked as Debian's shared libexpat.so.1. It parses what
# a hub answers (a served hub's answers come from the network) and the resource files, so a
# security fix of Debian's expat must reach it; linked in, it would keep the copy it was built
# with. It costs a one-row listing about 1 % of its instructions (docs/performance.md).
#
# One copy of SQLite per process: a second copy would keep its own table of the file locks it
# holds, and a close in one would drop the locks of the other. Every program of the project
# links SQLite once, into itself or, for hxcli, into libhxhost.so, whose version script keeps
# the copy's names inside it; no program that loads libhxhost.so links SQLite itself.
option(HX_STATIC_LIBRARIES "Link SQLite and utf8proc from their static archives" ON)

find_package(SQLite3 REQUIRED)
find_package(EXPAT REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)

# hx_outside_library(NAME ARCHIVE SHARED_TARGET [ARCHIVE_NEEDS...]): hx::NAME, the archive
# ARCHIVE (with the libraries it needs in turn) or else SHARED_TARGET.
function(hx_outside_library name archive shared_target)
  find_library(HX_${name}_ARCHIVE NAMES ${archive})
  add_library(hx::${name} INTERFACE IMPORTED GLOBAL)
  if(HX_STATIC_LIBRARIES AND HX_${name}_ARCHIVE)
    get_target_property(includes ${shared_target} INTERFACE_INCLUDE_DIRECTORIES)
    if(includes)
      target_include_directories(hx::${name} INTERFACE ${includes})
    endif()
    target_link_libraries(hx::${name} INTERFACE ${HX_${name}_ARCHIVE} ${ARGN})
  else()
    target_link_libraries(hx::${name} INTERFACE ${shared_target})
  endif()
endfunction()

hx_outside_library(sqlite3 libsqlite3.a SQLite::SQLite3 m ${CMAKE_DL_LIBS})
add_library(hx::expat INTERFACE IMPORTED GLOBAL)
target_link_libraries(hx::expat INTERFACE EXPAT::EXPAT)
hx_outside_library(utf8proc libutf8proc.a PkgConfig::UTF8PROC)
