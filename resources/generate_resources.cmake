# Turns resources/resources.json, the one source of the program's texts, dialog layouts and version
# record, into the two forms the build needs:
#   - a C++ source with the text and layout tables, compiled on every platform;
#   - a Windows resource script (.rc, UTF-8 with #pragma code_page(65001)) that windres turns into
#     UTF-16 string tables, DIALOGEX templates, the version record, the icon and the manifest.
# It runs at configure time with CMake's own JSON parser, so the build needs no other tool.

# The language sets: the key used in resources.json, the language id in C++ and the RC LANGUAGE statement.
set(HLX_LANGUAGE_KEYS en ja)
set(HLX_LANGUAGE_CPP_en "platform::LANG_ID_ENGLISH_US")
set(HLX_LANGUAGE_CPP_ja "platform::LANG_ID_JAPANESE")
set(HLX_LANGUAGE_RC_en "LANG_ENGLISH, SUBLANG_ENGLISH_US")
set(HLX_LANGUAGE_RC_ja "LANG_JAPANESE, SUBLANG_DEFAULT")

# Window classes of the control kinds, and their names in the C++ model.
set(HLX_KIND_CLASS_static "Static")
set(HLX_KIND_CLASS_pushButton "Button")
set(HLX_KIND_CLASS_groupBox "Button")
set(HLX_KIND_CLASS_comboBox "ComboBox")
set(HLX_KIND_CLASS_progressBar "msctls_progress32")
set(HLX_KIND_CPP_static "ControlKind::Static")
set(HLX_KIND_CPP_pushButton "ControlKind::PushButton")
set(HLX_KIND_CPP_groupBox "ControlKind::GroupBox")
set(HLX_KIND_CPP_comboBox "ControlKind::ComboBox")
set(HLX_KIND_CPP_progressBar "ControlKind::ProgressBar")

# Every control is a visible child window; the templates and the model both carry these bits.
set(HLX_CONTROL_BASE_STYLES WS_CHILD WS_VISIBLE)
# The template font's weight, italic flag and character set (DEFAULT_CHARSET: the name picks the font).
set(HLX_RC_FONT_TAIL "0, 0, 0x1")

# A text as a C++ narrow string literal; the source is UTF-8, and so are the literals.
function(_hlx_cpp_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# A text as an RC string literal: a double quote is doubled there, line breaks are escapes.
function(_hlx_rc_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The value at a JSON path for one language: a member that is an object with language keys gives that
# language's value, any other member holds for both languages.
function(_hlx_json_localized out json lang)
  string(JSON kind TYPE "${json}" ${ARGN})
  if(kind STREQUAL "OBJECT")
    string(JSON value GET "${json}" ${ARGN} ${lang})
  else()
    string(JSON value GET "${json}" ${ARGN})
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The elements of a JSON array as a CMake list.
function(_hlx_json_list out json)
  string(JSON count LENGTH "${json}" ${ARGN})
  set(items "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE ${last})
      string(JSON item GET "${json}" ${ARGN} ${index})
      list(APPEND items "${item}")
    endforeach()
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# A list of Win32 style names as a C++ expression (our STYLE_ constants) and as an RC expression.
function(_hlx_styles cpp_out rc_out)
  set(names ${ARGN})
  if(NOT names)
    set(${cpp_out} "0" PARENT_SCOPE)
    set(${rc_out} "0" PARENT_SCOPE)
    return()
  endif()
  list(TRANSFORM names PREPEND "STYLE_" OUTPUT_VARIABLE cpp_names)
  list(JOIN cpp_names " | " cpp)
  list(JOIN names " | " rc)
  set(${cpp_out} "${cpp}" PARENT_SCOPE)
  set(${rc_out} "${rc}" PARENT_SCOPE)
endfunction()

# A field of the version record in one language.
function(_hlx_version_string out json lang field)
  _hlx_json_localized(value "${json}" ${lang} versionRecord strings ${field})
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The text of a control in one language; {"versionRecord": "<field>"} takes a field of the version record.
function(_hlx_control_text out json lang dialog control)
  string(JSON kind TYPE "${json}" dialogs ${dialog} controls ${control} text)
  if(kind STREQUAL "OBJECT")
    string(JSON field ERROR_VARIABLE not_a_reference GET "${json}" dialogs ${dialog} controls ${control} text versionRecord)
    if(NOT not_a_reference)
      _hlx_version_string(text "${json}" ${lang} ${field})
      set(${out} "${text}" PARENT_SCOPE)
      return()
    endif()
  endif()
  _hlx_json_localized(text "${json}" ${lang} dialogs ${dialog} controls ${control} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The string table: C++ rows and, per language, the RC STRINGTABLE lines.
function(_hlx_generate_texts json cpp_rows_out cpp_asserts_out rc_en_out rc_ja_out)
  string(JSON count LENGTH "${json}" texts)
  math(EXPR last "${count} - 1")
  set(rows "")
  set(asserts "")
  set(rc_en "")
  set(rc_ja "")
  foreach(index RANGE ${last})
    string(JSON id GET "${json}" texts ${index} id)
    string(JSON name GET "${json}" texts ${index} name)
    string(JSON english GET "${json}" texts ${index} en)
    string(JSON japanese GET "${json}" texts ${index} ja)
    _hlx_cpp_literal(cpp_en "${english}")
    _hlx_cpp_literal(cpp_ja "${japanese}")
    _hlx_rc_literal(rc_text_en "${english}")
    _hlx_rc_literal(rc_text_ja "${japanese}")
    string(APPEND rows "    {${id}, ${cpp_en},\n     ${cpp_ja}},\n")
    string(APPEND asserts "static_assert(${name} == ${id});\n")
    string(APPEND rc_en "  ${id} ${rc_text_en}\n")
    string(APPEND rc_ja "  ${id} ${rc_text_ja}\n")
  endforeach()
  set(${cpp_rows_out} "${rows}" PARENT_SCOPE)
  set(${cpp_asserts_out} "${asserts}" PARENT_SCOPE)
  set(${rc_en_out} "${rc_en}" PARENT_SCOPE)
  set(${rc_ja_out} "${rc_ja}" PARENT_SCOPE)
endfunction()

# One dialog in one language: appends its control array to cpp_arrays, its table row to cpp_dialogs and
# its DIALOGEX template to rc.
function(_hlx_generate_dialog json dialog lang cpp_arrays_var cpp_dialogs_var rc_var)
  string(JSON id GET "${json}" dialogs ${dialog} id)
  string(JSON name GET "${json}" dialogs ${dialog} name)
  string(JSON font_name GET "${json}" dialogs ${dialog} font name)
  string(JSON font_points GET "${json}" dialogs ${dialog} font points)
  string(JSON visible GET "${json}" dialogs ${dialog} visible)
  _hlx_json_localized(caption "${json}" ${lang} dialogs ${dialog} caption)
  _hlx_json_localized(size_json "${json}" ${lang} dialogs ${dialog} size)
  _hlx_json_list(size "${size_json}")
  list(GET size 0 width)
  list(GET size 1 height)
  _hlx_json_list(styles "${json}" dialogs ${dialog} styles)
  if(visible)
    list(APPEND styles WS_VISIBLE)
    set(cpp_visible true)
  else()
    set(cpp_visible false)
  endif()
  _hlx_json_list(extended_styles "${json}" dialogs ${dialog} extendedStyles)
  _hlx_styles(cpp_style rc_style ${styles})
  _hlx_styles(cpp_ex_style rc_ex_style ${extended_styles})

  set(array "k${name}_${lang}")
  set(cpp_controls "")
  set(rc_controls "")
  string(JSON control_count LENGTH "${json}" dialogs ${dialog} controls)
  if(control_count GREATER 0)
    math(EXPR last "${control_count} - 1")
    foreach(control RANGE ${last})
      string(JSON control_id ERROR_VARIABLE no_id GET "${json}" dialogs ${dialog} controls ${control} id)
      if(no_id)
        set(cpp_id "NO_CONTROL_ID")
        set(control_id -1)
      else()
        set(cpp_id "${control_id}")
      endif()
      string(JSON kind GET "${json}" dialogs ${dialog} controls ${control} kind)
      _hlx_json_list(control_styles "${json}" dialogs ${dialog} controls ${control} styles)
      _hlx_styles(cpp_control_style rc_control_style ${HLX_CONTROL_BASE_STYLES} ${control_styles})
      _hlx_control_text(text "${json}" ${lang} ${dialog} ${control})
      _hlx_json_localized(place_json "${json}" ${lang} dialogs ${dialog} controls ${control} place)
      _hlx_json_list(place "${place_json}")
      list(JOIN place ", " place_text)
      _hlx_cpp_literal(cpp_text "${text}")
      _hlx_rc_literal(rc_text "${text}")
      string(APPEND cpp_controls
        "    {${cpp_id}, ${HLX_KIND_CPP_${kind}}, ${cpp_control_style},\n     ${cpp_text}, ${place_text}},\n")
      string(APPEND rc_controls
        "  CONTROL ${rc_text}, ${control_id}, \"${HLX_KIND_CLASS_${kind}}\", ${rc_control_style}, ${place_text}\n")
    endforeach()
    set(${cpp_arrays_var} "${${cpp_arrays_var}}constexpr ControlLayout ${array}[] = {\n${cpp_controls}};\n\n" PARENT_SCOPE)
    set(cpp_span "${array}")
  else()
    set(cpp_span "{}")
  endif()

  _hlx_cpp_literal(cpp_caption "${caption}")
  _hlx_cpp_literal(cpp_font "${font_name}")
  _hlx_rc_literal(rc_caption "${caption}")
  _hlx_rc_literal(rc_font "${font_name}")
  set(${cpp_dialogs_var} "${${cpp_dialogs_var}}    {${name}, ${HLX_LANGUAGE_CPP_${lang}}, ${cpp_caption}, ${cpp_font}, ${font_points}, ${width}, ${height}, ${cpp_visible},\n     ${cpp_style},\n     ${cpp_ex_style}, ${cpp_span}},\n" PARENT_SCOPE)
  set(${rc_var} "${${rc_var}}${id} DIALOGEX 0, 0, ${width}, ${height}
STYLE ${rc_style}
EXSTYLE ${rc_ex_style}
CAPTION ${rc_caption}
FONT ${font_points}, ${rc_font}, ${HLX_RC_FONT_TAIL}
BEGIN
${rc_controls}END

" PARENT_SCOPE)
endfunction()

# The VERSIONINFO resource of one language set.
function(_hlx_generate_version_record out json lang version)
  string(REPLACE "." "," fixed_version "${version}")
  string(REPLACE "." ", " text_version "${version}")
  string(JSON block GET "${json}" versionRecord stringBlock)
  # The block name is the translation: language id, then code page, four hex digits each.
  string(SUBSTRING "${block}" 0 4 block_language)
  string(SUBSTRING "${block}" 4 4 block_code_page)

  string(JSON field_count LENGTH "${json}" versionRecord strings)
  math(EXPR last "${field_count} - 1")
  set(fields FileVersion ProductVersion)
  set(value_FileVersion "${text_version}")
  set(value_ProductVersion "${text_version}")
  foreach(index RANGE ${last})
    string(JSON field MEMBER "${json}" versionRecord strings ${index})
    _hlx_version_string(value_${field} "${json}" ${lang} ${field})
    list(APPEND fields ${field})
  endforeach()
  list(SORT fields)
  set(values "")
  foreach(field IN LISTS fields)
    _hlx_rc_literal(rc_value "${value_${field}}")
    string(APPEND values "      VALUE \"${field}\", ${rc_value}\n")
  endforeach()

  set(${out} "1 VERSIONINFO
FILEVERSION ${fixed_version}
PRODUCTVERSION ${fixed_version}
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS__WINDOWS32
FILETYPE VFT_APP
FILESUBTYPE VFT2_UNKNOWN
BEGIN
  BLOCK \"StringFileInfo\"
  BEGIN
    BLOCK \"${block}\"
    BEGIN
${values}    END
  END
  BLOCK \"VarFileInfo\"
  BEGIN
    VALUE \"Translation\", 0x${block_language}, 0x${block_code_page}
  END
END

" PARENT_SCOPE)
endfunction()

# Writes a generated file only when its content changes, so that a new configure run rebuilds nothing.
function(_hlx_write_if_changed path content)
  file(WRITE "${path}.new" "${content}")
  file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${path}.new")
endfunction()

# hlx_generate_resources(JSON <file> CPP <output.cpp> RC <output.rc> VERSION <a.b.c.d>
#                        ICON <file.ico> MANIFEST <file.manifest>)
function(hlx_generate_resources)
  cmake_parse_arguments(ARG "" "JSON;CPP;RC;VERSION;ICON;MANIFEST" "" ${ARGN})
  file(READ "${ARG_JSON}" json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_JSON}" "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")

  _hlx_generate_texts("${json}" text_rows text_asserts rc_texts_en rc_texts_ja)

  set(control_arrays "")
  set(dialog_rows "")
  set(dialog_asserts "")
  foreach(lang IN LISTS HLX_LANGUAGE_KEYS)
    set(rc_dialogs_${lang} "")
  endforeach()
  string(JSON dialog_count LENGTH "${json}" dialogs)
  math(EXPR last_dialog "${dialog_count} - 1")
  foreach(dialog RANGE ${last_dialog})
    string(JSON id GET "${json}" dialogs ${dialog} id)
    string(JSON name GET "${json}" dialogs ${dialog} name)
    string(APPEND dialog_asserts "static_assert(${name} == ${id});\n")
    string(JSON control_count LENGTH "${json}" dialogs ${dialog} controls)
    if(control_count GREATER 0)
      math(EXPR last_control "${control_count} - 1")
      foreach(control RANGE ${last_control})
        string(JSON control_name ERROR_VARIABLE unnamed GET "${json}" dialogs ${dialog} controls ${control} name)
        if(NOT unnamed)
          string(JSON control_id GET "${json}" dialogs ${dialog} controls ${control} id)
          string(APPEND dialog_asserts "static_assert(${control_name} == ${control_id});\n")
        endif()
      endforeach()
    endif()
    foreach(lang IN LISTS HLX_LANGUAGE_KEYS)
      _hlx_generate_dialog("${json}" ${dialog} ${lang} control_arrays dialog_rows rc_dialogs_${lang})
    endforeach()
  endforeach()

  _hlx_write_if_changed("${ARG_CPP}" "// Generated from resources/resources.json by resources/generate_resources.cmake; edit those instead.

#include \"platform/system_facts.h\"
#include \"resources/layouts.h\"
#include \"resources/resource_tables.h\"
#include \"resources/texts.h\"

namespace hlx::resource_tables {

// The names that the program uses carry the ids of the source.
${text_asserts}${dialog_asserts}
namespace {

constexpr TextEntry kTexts[] = {
${text_rows}};

${control_arrays}constexpr DialogLayout kDialogs[] = {
${dialog_rows}};

}  // namespace

std::span<const TextEntry> Texts() { return kTexts; }

std::span<const DialogLayout> Dialogs() { return kDialogs; }

}  // namespace hlx::resource_tables
")

  set(rc "// Generated from resources/resources.json by resources/generate_resources.cmake; edit those instead.
// The text is UTF-8; windres stores every string as UTF-16.

#include <winresrc.h>
#pragma code_page(65001)

")
  foreach(lang IN LISTS HLX_LANGUAGE_KEYS)
    _hlx_generate_version_record(version_record "${json}" ${lang} "${ARG_VERSION}")
    string(APPEND rc "LANGUAGE ${HLX_LANGUAGE_RC_${lang}}

STRINGTABLE
BEGIN
${rc_texts_${lang}}END

${rc_dialogs_${lang}}${version_record}")
  endforeach()
  # One icon, in the Japanese set; the lookup by id finds it from either language.
  string(APPEND rc "LANGUAGE ${HLX_LANGUAGE_RC_ja}

128 ICON \"${ARG_ICON}\"

LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL

CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${ARG_MANIFEST}\"
")
  _hlx_write_if_changed("${ARG_RC}" "${rc}")
endfunction()
