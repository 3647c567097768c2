# Writes a C++ source holding the PNG files given as the list ICONS
# ("size=path;..."), for the window and tray icons.
set(body "")
set(table "")
foreach(entry ${ICONS})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 size)
  list(GET parts 1 path)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR bytes "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" hex "${hex}")
  string(APPEND body "const unsigned char kIcon${size}[${bytes}] = {\n${hex}\n};\n")
  string(APPEND table "    {${size}, kIcon${size}, ${bytes}},\n")
endforeach()
file(WRITE ${OUTPUT} "// Generated from tavrolune.svg when CMake runs; do not edit.\n"
  "#include \"resources/AppIconData.h\"\n\nnamespace tav {\nnamespace {\n${body}\n"
  "const EmbeddedIcon kIcons[] = {\n${table}};\n}  // namespace\n\n"
  "std::span<const EmbeddedIcon> EmbeddedIcons() { return kIcons; }\n\n}  // namespace tav\n")
