# A command's options, described once (vrx/cli/listsystems.options says the format), and what
# the build makes of the description: the module's table (spellings, value and letter-case
# rules, heading keys), the host's command table and the completion's words for the command.
# Each directory that uses it includes it and reads the description itself, at configure time;
# editing the description configures again.
#
# hx_options_read(PREFIX FILE): reads FILE into PREFIX_NAMES (the option names, in order) and,
#   for each name N, PREFIX_N_SPELLINGS, _VALUES (none, one, list), _CASE (exact, any),
#   _VALUE_NAME, _COLUMN, _COMPLETES, _HELP (a field that is "-" is empty), and
#   PREFIX_LISTING_FILE, PREFIX_LISTING_KEYS and PREFIX_FILE (FILE as the headers name it:
#   from the source root when it is in the tree).
# hx_options_module_header(PREFIX ROOT): the module's header, ROOT/vrx/cli/
#   vrxclilistsystemsoptions.h (namespace vrxcli).
# hx_options_host_header(PREFIX SYMBOL ROOT): the host's header, ROOT/platform/hxcli/
#   hxclilistsystemsoptions.h, defining in namespace hx k<SYMBOL>Options and k<SYMBOL>Listing
#   for its command table.
# hx_options_completion(PREFIX): sets, for configure_file, PREFIX_OPTION_WORDS (every
#   spelling), PREFIX_COMPLETED ("-t, -s or -n": the options whose values are completed) and
#   PREFIX_VALUE_ARMS (the case arms completing their values).

# A CMake list splits at each ';' outside '[' ']': the description's own ';', '[' and ']'
# stand in its lists as these until they are written out.
string(ASCII 30 HX_OPTIONS_SEMICOLON)
string(ASCII 28 HX_OPTIONS_OPEN)
string(ASCII 29 HX_OPTIONS_CLOSE)

# Writes CONTENT to PATH, with its ';', '[' and ']' back, only when it differs from what PATH
# holds, so that configuring again rebuilds nothing that includes it.
function(hx_options_write path content)
  string(REPLACE "${HX_OPTIONS_SEMICOLON}" ";" content "${content}")
  string(REPLACE "${HX_OPTIONS_OPEN}" "[" content "${content}")
  string(REPLACE "${HX_OPTIONS_CLOSE}" "]" content "${content}")
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

function(hx_options_read prefix file)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endif()
  file(READ ${file} text)
  string(REPLACE ";" "${HX_OPTIONS_SEMICOLON}" text "${text}")
  string(REPLACE "[" "${HX_OPTIONS_OPEN}" text "${text}")
  string(REPLACE "]" "${HX_OPTIONS_CLOSE}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names "")
  set(all_spellings "")
  set(listing OFF)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    set(where "${file}:${number}")
    if(line MATCHES "^listing[ \t]+(.*)$")
      if(listing)
        message(FATAL_ERROR "${where}: a second listing line")
      endif()
      string(REGEX REPLACE "[ \t]+" ";" words "${CMAKE_MATCH_1}")
      list(POP_FRONT words resource)
      if(NOT resource MATCHES "^[A-Za-z0-9_.-]+\\.xml$" OR NOT words)
        message(FATAL_ERROR "${where}: not 'listing RESOURCE_FILE.xml KEY...'")
      endif()
      foreach(key IN LISTS words)
        if(NOT key MATCHES "^[0-9][0-9][0-9][A-Z]$")
          message(FATAL_ERROR "${where}: ${key} is not a heading key (as 001U)")
        endif()
      endforeach()
      set(listing ON)
      set(${prefix}_LISTING_FILE "${resource}" PARENT_SCOPE)
      set(${prefix}_LISTING_KEYS "${words}" PARENT_SCOPE)
      continue()
    endif()
    if(NOT line MATCHES "^option[ \t]+(.*)$")
      message(FATAL_ERROR "${where}: neither a listing nor an option line")
    endif()
    string(REPLACE "|" ";" fields "${CMAKE_MATCH_1}")
    list(LENGTH fields count)
    if(NOT count EQUAL 8)
      message(FATAL_ERROR "${where}: an option has 8 fields separated by '|', this one ${count}")
    endif()
    list(TRANSFORM fields STRIP)
    list(GET fields 0 name)
    list(GET fields 1 spellings)
    list(GET fields 2 values)
    list(GET fields 3 case)
    list(GET fields 4 value_name)
    list(GET fields 5 column)
    list(GET fields 6 completes)
    list(GET fields 7 help)
    if(NOT name MATCHES "^[a-z][a-z0-9]*$")
      message(FATAL_ERROR "${where}: the name '${name}' is not a lower-case identifier")
    endif()
    if(name IN_LIST names)
      message(FATAL_ERROR "${where}: a second option named ${name}")
    endif()
    string(REGEX REPLACE "[ \t]+" ";" spellings "${spellings}")
    foreach(spelling IN LISTS spellings)
      if(NOT spelling MATCHES "^--?[A-Za-z][A-Za-z0-9-]*$")
        message(FATAL_ERROR "${where}: '${spelling}' is not a spelling (-x or --word)")
      endif()
      # The scanner tries every option on every argument: no argument may spell two.
      string(TOLOWER "${spelling}" folded)
      if(folded IN_LIST all_spellings)
        message(FATAL_ERROR "${where}: ${spelling} spells another option too (letter case aside)")
      endif()
      list(APPEND all_spellings ${folded})
    endforeach()
    if(NOT values MATCHES "^(none|one|list)$")
      message(FATAL_ERROR "${where}: the values of ${name} are none, one or list, not '${values}'")
    endif()
    if(NOT case MATCHES "^(exact|any)$")
      message(FATAL_ERROR "${where}: the case of ${name} is exact or any, not '${case}'")
    endif()
    if(value_name STREQUAL "-")
      set(value_name "")
    endif()
    set(flag OFF)
    if(values STREQUAL "none")
      set(flag ON)
    endif()
    set(unnamed OFF)
    if(value_name STREQUAL "")
      set(unnamed ON)
    endif()
    if(NOT flag STREQUAL unnamed)
      message(FATAL_ERROR "${where}: ${name} has a value name exactly when it takes values")
    endif()
    if(column STREQUAL "-")
      set(column "")
    elseif(NOT column MATCHES "^[0-9][0-9][0-9][A-Z]$")
      message(FATAL_ERROR "${where}: the column of ${name} is a heading key (as 014U) or -, "
                          "not '${column}'")
    endif()
    if(completes STREQUAL "-")
      set(completes "")
    elseif(NOT completes MATCHES "^(products|servers|nodes)$")
      message(FATAL_ERROR "${where}: ${name} completes products, servers, nodes or -, "
                          "not '${completes}'")
    elseif(values STREQUAL "none" OR case STREQUAL "exact")
      # The completion finds the option of a value in lower case (hxcli.bash.in).
      message(FATAL_ERROR "${where}: only an option with values in any case completes them")
    endif()
    if(help STREQUAL "")
      message(FATAL_ERROR "${where}: ${name} has no help line")
    endif()
    list(APPEND names ${name})
    foreach(field spellings values case value_name column completes help)
      string(TOUPPER "${field}" upper)
      set(${prefix}_${name}_${upper} "${${field}}" PARENT_SCOPE)
    endforeach()
  endforeach()
  if(NOT names OR NOT listing)
    message(FATAL_ERROR "${file}: describes no option or no listing")
  endif()
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(shown ${file})
  string(FIND "${file}" "${CMAKE_SOURCE_DIR}/" at)
  if(at EQUAL 0)
    file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
  endif()
  set(${prefix}_FILE "${shown}" PARENT_SCOPE)
endfunction()

# OUT: TEXT as a C string literal.
function(hx_options_c_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# OUT: the C strings of the list ITEMS, ", " between them.
function(hx_options_c_strings out)
  set(quoted "")
  foreach(item IN LISTS ARGN)
    hx_options_c_string("${item}" item)
    list(APPEND quoted "${item}")
  endforeach()
  list(JOIN quoted ", " quoted)
  set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# OUT: the most spellings an option of PREFIX has.
function(hx_options_max_spellings prefix out)
  set(most 0)
  foreach(name IN LISTS ${prefix}_NAMES)
    list(LENGTH ${prefix}_${name}_SPELLINGS count)
    if(count GREATER most)
      set(most ${count})
    endif()
  endforeach()
  set(${out} ${most} PARENT_SCOPE)
endfunction()

# OUT: NAME as an enumerator: "nonstandard" -> "Nonstandard".
function(hx_options_enumerator name out)
  string(SUBSTRING "${name}" 0 1 first)
  string(SUBSTRING "${name}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

# OUT: the enumerator of the value rule VALUES in the enum ENUM: "OptionValues::List".
function(hx_options_rule enum values out)
  hx_options_enumerator(${values} rule)
  set(${out} "${enum}::${rule}" PARENT_SCOPE)
endfunction()

# OUT: the heading keys of the columns always listed, then those the options add.
function(hx_options_heading_keys prefix out)
  set(keys ${${prefix}_LISTING_KEYS})
  foreach(name IN LISTS ${prefix}_NAMES)
    if(NOT "${${prefix}_${name}_COLUMN}" STREQUAL "")
      list(APPEND keys ${${prefix}_${name}_COLUMN})
    endif()
  endforeach()
  set(${out} "${keys}" PARENT_SCOPE)
endfunction()

function(hx_options_module_header prefix root)
  set(path vrx/cli/vrxclilistsystemsoptions.h)
  hx_options_max_spellings(${prefix} most)
  set(enumerators "")
  set(rows "")
  foreach(name IN LISTS ${prefix}_NAMES)
    hx_options_enumerator(${name} enumerator)
    list(APPEND enumerators ${enumerator})
    hx_options_c_strings(spellings ${${prefix}_${name}_SPELLINGS})
    hx_options_rule(OptionValueRule ${${prefix}_${name}_VALUES} rule)
    set(ignore_case false)
    if("${${prefix}_${name}_CASE}" STREQUAL "any")
      set(ignore_case true)
    endif()
    string(APPEND rows
           "    {OptionName::${enumerator}, {${spellings}}, ${rule}, ${ignore_case}},\n")
  endforeach()
  list(JOIN enumerators ", " enumerators)
  hx_options_c_string("${${prefix}_LISTING_FILE}" resource)
  hx_options_heading_keys(${prefix} keys)
  hx_options_c_strings(keys ${keys})
  string(TOUPPER "${path}" guard)
  string(REGEX REPLACE "[/.-]" "_" guard "${guard}")
  hx_options_write(${root}/${path} "/*
 * The options of listsystems and the headings of its listing, made by the build from
 * ${${prefix}_FILE} (cmake/hxoptions.cmake): edit that file, not this one.
 * vrxclioptions.h says how the options are scanned.
 */
#ifndef ${guard}
#define ${guard}

#include <cstddef>

namespace vrxcli
{

/* The options, by the names the description gives them. */
enum class OptionName { ${enumerators} };

/* The values an option takes: none (a flag), exactly the next argument, or the arguments up
 * to the next one that begins with '-'. */
enum class OptionValueRule { None, One, List };

struct OptionDescription {
    static constexpr std::size_t kMaxSpellings = ${most};

    OptionName name;
    const char *spellings[kMaxSpellings]; /* unused ones null */
    OptionValueRule values;
    bool ignoreCase; /* a spelling matches in any letter case; else only as written */
};

/* Every option, in the order the usage text shows them. */
inline constexpr OptionDescription kOptions[] = {
${rows}};

/* The host's resource file, and the heading keys the module names in it: the columns always
 * listed, then those the options add. */
inline constexpr char kHeadingFile[] = ${resource};
inline constexpr const char *kHeadingKeys[] = {${keys}};

} // namespace vrxcli

#endif /* ${guard} */
")
endfunction()

function(hx_options_host_header prefix symbol root)
  set(path platform/hxcli/hxclilistsystemsoptions.h)
  set(rows "")
  foreach(name IN LISTS ${prefix}_NAMES)
    hx_options_c_strings(spellings ${${prefix}_${name}_SPELLINGS})
    hx_options_rule(OptionValues ${${prefix}_${name}_VALUES} rule)
    set(value_name nullptr)
    if(NOT "${${prefix}_${name}_VALUE_NAME}" STREQUAL "")
      hx_options_c_string("${${prefix}_${name}_VALUE_NAME}" value_name)
    endif()
    set(ignore_case false)
    if("${${prefix}_${name}_CASE}" STREQUAL "any")
      set(ignore_case true)
    endif()
    hx_options_c_string("${${prefix}_${name}_HELP}" help)
    set(column nullptr)
    if(NOT "${${prefix}_${name}_COLUMN}" STREQUAL "")
      hx_options_c_string("${${prefix}_${name}_COLUMN}" column)
    endif()
    string(APPEND rows "    {{${spellings}},\n     ${rule},\n     ${value_name},\n"
                       "     ${ignore_case},\n     ${help},\n     ${column}},\n")
  endforeach()
  hx_options_c_string("${${prefix}_LISTING_FILE}" resource)
  hx_options_c_strings(keys ${${prefix}_LISTING_KEYS})
  list(LENGTH ${prefix}_LISTING_KEYS count)
  string(TOUPPER "${path}" guard)
  string(REGEX REPLACE "[/.-]" "_" guard "${guard}")
  hx_options_write(${root}/${path} "/*
 * The options of listsystems and its listing for the command table (hxclicommands.cpp, which
 * alone includes this), made by the build from
 * ${${prefix}_FILE} (cmake/hxoptions.cmake): edit that file, not this one.
 */
#ifndef ${guard}
#define ${guard}

#include \"platform/hxcli/hxclicommands.h\"

namespace hx
{

inline constexpr CommandOption k${symbol}Options[] = {
${rows}};

inline constexpr CommandListing k${symbol}Listing = {${resource}, {${keys}}, ${count}};

} // namespace hx

#endif /* ${guard} */
")
endfunction()

function(hx_options_completion prefix)
  set(words "")
  set(completed "")
  set(products "")
  foreach(name IN LISTS ${prefix}_NAMES)
    list(APPEND words ${${prefix}_${name}_SPELLINGS})
    if(NOT "${${prefix}_${name}_COMPLETES}" STREQUAL "")
      list(GET ${prefix}_${name}_SPELLINGS 0 first)
      list(APPEND completed ${first})
      if("${${prefix}_${name}_COMPLETES}" STREQUAL "products" AND products STREQUAL "")
        set(products ${first})
      endif()
    endif()
  endforeach()
  # Each arm calls the completion's function for the kind of value, _hxcli_complete_<kind>
  # (packaging/completion/hxcli.bash.in); an option of one value completes only the word
  # right after it.
  set(arms "")
  foreach(name IN LISTS ${prefix}_NAMES)
    set(kind "${${prefix}_${name}_COMPLETES}")
    if(kind STREQUAL "")
      continue()
    endif()
    if(kind STREQUAL "servers" AND products STREQUAL "")
      message(FATAL_ERROR "the servers of ${name} are listed by product: no option completes "
                          "products")
    endif()
    string(TOLOWER "${${prefix}_${name}_SPELLINGS}" pattern)
    list(JOIN pattern " | " pattern)
    set(call "_hxcli_complete_${kind}")
    if("${${prefix}_${name}_VALUES}" STREQUAL "one")
      set(call "((i == COMP_CWORD - 1)) && ${call}")
    endif()
    string(APPEND arms "        ${pattern}) ${call} ;;\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" arms "${arms}")
  list(JOIN words " " words)
  list(LENGTH completed count)
  if(count GREATER 1)
    list(POP_BACK completed last)
    list(JOIN completed ", " completed)
    set(completed "${completed} or ${last}")
  endif()
  set(${prefix}_OPTION_WORDS "${words}" PARENT_SCOPE)
  set(${prefix}_COMPLETED "${completed}" PARENT_SCOPE)
  set(${prefix}_VALUE_ARMS "${arms}" PARENT_SCOPE)
  set(${prefix}_PRODUCTS_OPTION "${products}" PARENT_SCOPE)
endfunction()
