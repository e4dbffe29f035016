# The layering of docs/architecture.md, held by the compiler.
#
# The rules are the doc's "Layers" table (| folder | target | may include |): a piece of the
# tree (a folder, or one header) may include its own headers and those of the pieces in its
# row. Includes are written from the source root ("platform/hub/core/hubstatus.h"), so the
# piece's targets are not given the source root: hx_layer gives them an include root of their
# own in the build tree, <build>/include/<piece>, that holds a link to the piece's folder and
# to each piece it may include and, since their headers include theirs in turn, to each piece
# those may include, and nothing else. An include of a folder outside that root fails to
# compile ("No such file"). tests/layering/check-layering.sh reads the same table and holds
# every include to its piece's own row exactly; tests/layering proves both refuse a planted
# include.
#
# hx_layer(PIECE TARGET...): compile TARGET... as the piece PIECE (a first cell of the table,
# without its trailing "/").

# HX_LAYERS_DOC may be set before this file is included (tests/layering/linkprobe does).
if(NOT DEFINED HX_LAYERS_DOC)
  set(HX_LAYERS_DOC ${CMAKE_SOURCE_DIR}/docs/architecture.md)
endif()
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${HX_LAYERS_DOC})

# Reads the table into HX_LAYER_PIECES (the pieces) and HX_LAYER_ALLOWS_<piece> (its row).
function(hx_layers_read)
  file(READ ${HX_LAYERS_DOC} doc)
  string(REGEX MATCH "\n\\| folder \\| target \\| may include \\|\n\\|[-| ]+\n(\\|[^\n]*\n)+"
         table "${doc}")
  if(NOT table)
    message(FATAL_ERROR "${HX_LAYERS_DOC} has no table | folder | target | may include |")
  endif()
  if(table MATCHES "[][;]")
    message(FATAL_ERROR "the Layers table of ${HX_LAYERS_DOC} may hold no ';', '[' or ']'")
  endif()
  string(REPLACE "\n" ";" rows "${table}")
  list(REMOVE_AT rows 0 1 2) # the empty line before, the heading and its rule
  set(pieces "")
  foreach(row IN LISTS rows)
    if(row STREQUAL "")
      continue()
    endif()
    if(NOT row MATCHES "^\\|([^|]*)\\|([^|]*)\\|([^|]*)\\|$")
      message(FATAL_ERROR "${HX_LAYERS_DOC}: a row of the Layers table is not "
                          "| folder | target | may include |: ${row}")
    endif()
    set(targets "${CMAKE_MATCH_2}")
    set(may "${CMAKE_MATCH_3}")
    string(REGEX MATCH "`[^`]+`" piece "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^`(.*[^/])/?`$" "\\1" piece "${piece}")
    string(REGEX MATCHALL "`[^`]+`" allows "${may}")
    list(TRANSFORM allows REPLACE "^`(.*[^/])/?`$" "\\1")
    # A piece of declarations names the pieces that implement them ("implemented by `...`").
    set(implementers "")
    if(targets MATCHES "implemented by (.*)$")
      string(REGEX MATCHALL "`[^`]+`" implementers "${CMAKE_MATCH_1}")
      list(TRANSFORM implementers REPLACE "^`(.*[^/])/?`$" "\\1")
    endif()
    list(APPEND pieces ${piece})
    set(HX_LAYER_ALLOWS_${piece} "${allows}" PARENT_SCOPE)
    set(HX_LAYER_IMPLEMENTERS_${piece} "${implementers}" PARENT_SCOPE)
  endforeach()
  set(HX_LAYER_PIECES "${pieces}" PARENT_SCOPE)
endfunction()
hx_layers_read()

# OUT: the pieces PIECE may include, and those they may include in turn.
function(hx_layer_reach piece out)
  set(reach "")
  set(todo ${HX_LAYER_ALLOWS_${piece}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST HX_LAYER_PIECES)
      message(FATAL_ERROR "${HX_LAYERS_DOC}: ${piece} may include ${next}, which is not a row "
                          "of the Layers table")
    endif()
    if(NOT next IN_LIST reach)
      list(APPEND reach ${next})
      list(APPEND todo ${HX_LAYER_ALLOWS_${next}})
    endif()
  endwhile()
  set(${out} "${reach}" PARENT_SCOPE)
endfunction()

function(hx_layer piece)
  if(NOT piece IN_LIST HX_LAYER_PIECES)
    message(FATAL_ERROR "${piece} is not a row of the Layers table of ${HX_LAYERS_DOC}")
  endif()
  string(REPLACE "/" "-" name "${piece}")
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  # Made afresh once a configure run, so that a permission taken from the table goes too.
  # (REMOVE_RECURSE removes the links themselves, never what they point to.)
  get_property(made GLOBAL PROPERTY HX_LAYER_ROOTS)
  if(NOT piece IN_LIST made)
    set_property(GLOBAL APPEND PROPERTY HX_LAYER_ROOTS ${piece})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    file(REAL_PATH ${root} real_root)
    hx_layer_reach(${piece} reach)
    set(parts ${piece} ${reach})
    foreach(part IN LISTS parts)
      # A header of a folder already linked is there with it.
      set(covered OFF)
      foreach(other IN LISTS parts)
        string(FIND "${part}" "${other}/" at)
        if(at EQUAL 0)
          set(covered ON)
        endif()
      endforeach()
      if(covered)
        continue()
      endif()
      get_filename_component(parent ${root}/${part} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      # Only ever a new link in a folder of the root itself, never through a link into the tree.
      file(REAL_PATH ${parent} real_parent)
      string(FIND "${real_parent}/" "${real_root}/" at)
      if(NOT at EQUAL 0 OR EXISTS ${root}/${part} OR IS_SYMLINK ${root}/${part})
        message(FATAL_ERROR "hx_layer: ${root}/${part} is not a new link in ${root}")
      endif()
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${part} ${root}/${part} SYMBOLIC)
    endforeach()
  endif()
  foreach(target IN LISTS ARGN)
    target_include_directories(${target} PRIVATE ${root})
    set_property(TARGET ${target} PROPERTY HX_LAYER_PIECE ${piece})
    set_property(GLOBAL APPEND PROPERTY HX_LAYER_TARGETS ${target})
  endforeach()
endfunction()

# The links follow the table too: a piece's target links, PRIVATE or PUBLIC, only targets of its
# own piece, of the pieces its row names, and of the pieces that implement the declarations of
# one its row names (host/'s are the text types, the trace facility and the crypto library).
# A target may also link a piece it never includes when it says so (hx_layer_links_only: the
# registry links the storage engines, which it names without including them). Every target of
# the project that a piece's target links is a piece's (hx_layer); outside
# libraries (imported targets, plain names) are not held. Run once, when every directory has
# been read (hx_layers_check_links is deferred to the end of the top directory).
function(hx_layers_check_links)
  get_property(targets GLOBAL PROPERTY HX_LAYER_TARGETS)
  list(REMOVE_DUPLICATES targets)
  set(faults "")
  foreach(target IN LISTS targets)
    get_target_property(piece ${target} HX_LAYER_PIECE)
    get_target_property(linked_only ${target} HX_LAYER_LINKS_ONLY)
    set(may ${piece} ${HX_LAYER_ALLOWS_${piece}})
    if(linked_only)
      list(APPEND may ${linked_only})
    endif()
    foreach(allowed IN LISTS HX_LAYER_ALLOWS_${piece})
      list(APPEND may ${HX_LAYER_IMPLEMENTERS_${allowed}})
    endforeach()
    set(links "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(items ${target} ${property})
      if(items)
        list(APPEND links ${items})
      endif()
    endforeach()
    foreach(item IN LISTS links)
      # $<$<TARGET_EXISTS:x>:x> links x when it is built; other expressions are not targets.
      if(item MATCHES "^\\$<\\$<TARGET_EXISTS:[^>]+>:([^>]+)>$")
        set(item ${CMAKE_MATCH_1})
      elseif(item MATCHES "^\\$<")
        continue()
      endif()
      if(NOT TARGET ${item})
        continue()
      endif()
      get_target_property(imported ${item} IMPORTED)
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(imported OR aliased)
        continue()
      endif()
      get_target_property(to ${item} HX_LAYER_PIECE)
      if(NOT to)
        list(APPEND faults "${target} (${piece}) links ${item}, which is the target of no piece")
      elseif(NOT to IN_LIST may)
        list(APPEND faults "${target} (${piece}) links ${item}: ${piece} may not include ${to}")
      endif()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " faults)
    message(FATAL_ERROR "the links break the Layers table of ${HX_LAYERS_DOC}:\n  ${faults}")
  endif()
endfunction()
# hx_layer_links_only(TARGET PIECE...): TARGET links targets of PIECE... without including them.
function(hx_layer_links_only target)
  foreach(piece IN LISTS ARGN)
    if(NOT piece IN_LIST HX_LAYER_PIECES)
      message(FATAL_ERROR "${piece} is not a row of the Layers table of ${HX_LAYERS_DOC}")
    endif()
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY HX_LAYER_LINKS_ONLY ${ARGN})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL hx_layers_check_links)
