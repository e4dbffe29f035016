# Included by the install scripts (packaging/CMakeLists.txt): files that name the paths of the
# installation, completed with the prefix the installation is made into (cmake --install
# --prefix, or /usr for the Debian packages) when it is made.
#
#   @HX_PREFIX@      the prefix
#   @HX_BINDIR@      PREFIX/bin
#   @HX_SYSCONFDIR@  /etc for the prefix /usr, else PREFIX/etc
#   @HX_UNITDIR@     /lib/systemd/system for the prefix /usr (where Debian 12 keeps units),
#                    else PREFIX/lib/systemd/system
set(HX_PREFIX "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/+$" "" HX_PREFIX "${HX_PREFIX}")
if(HX_PREFIX STREQUAL "/usr")
  set(HX_SYSCONFDIR /etc)
  set(HX_UNITDIR /lib/systemd/system)
else()
  set(HX_SYSCONFDIR "${HX_PREFIX}/etc")
  set(HX_UNITDIR "${HX_PREFIX}/lib/systemd/system")
endif()
set(HX_BINDIR "${HX_PREFIX}/bin")

# hx_install_with_paths(SOURCE DIRECTORY NAME [GZIP]): SOURCE, its markers replaced, installed
# as DIRECTORY/NAME (DIRECTORY absolute, as the variables above give it); with GZIP compressed
# as Debian keeps man pages (gzip -9n, NAME.gz).
function(hx_install_with_paths source directory name)
  file(READ "${source}" text)
  foreach(marker HX_PREFIX HX_BINDIR HX_SYSCONFDIR HX_UNITDIR)
    string(REPLACE "@${marker}@" "${${marker}}" text "${text}")
  endforeach()
  # A directory of the destination's own: installations into other places may be made at the
  # same time.
  string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(staging "${HX_STAGING_DIR}/${destination}")
  set(staged "${staging}/${name}")
  file(MAKE_DIRECTORY "${staging}")
  file(WRITE "${staged}" "${text}")
  list(FIND ARGN GZIP gzip)
  if(gzip GREATER -1)
    execute_process(COMMAND gzip -9nf "${staged}" COMMAND_ERROR_IS_FATAL ANY)
    set(staged "${staged}.gz")
  endif()
  file(INSTALL DESTINATION "${directory}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE
       GROUP_READ WORLD_READ FILES "${staged}")
  file(REMOVE_RECURSE "${staging}")
endfunction()
