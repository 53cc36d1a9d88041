#!/usr/bin/env bash
# Writes a man page from a page template and, for a program with a command line, its --help output,
# so that the page and --help cannot drift apart.
#   manpage.sh TEMPLATE VERSION OUTPUT [PROGRAM]
# The template is roff. In it the line `.\" @HELP@` is replaced by PROGRAM's converted help, a line
# `.\" @INCLUDE file@` by that file (beside the template), and `@VERSION@` by VERSION. The help is
# read as follows:
#   - the first line "标签: 程序 参数..." is the synopsis;
#   - the text up to the first heading is the description;
#   - a line at the left margin "标签:" or "标签: 文字" starts a section: 选项 is OPTIONS, 退出码 is
#     EXIT STATUS, any other label is the section's name;
#   - an indented line starting with '-' is an option: its name and value up to the first gap of
#     two blanks, then its description; an indented line with such a gap within a few columns of
#     the margin is an item of the same kind (a status code and its meaning, say);
#   - any other indented line continues the item or paragraph above; a blank line ends it.
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 TEMPLATE VERSION OUTPUT [PROGRAM]" >&2
  exit 2
fi
template="$1"
version="$2"
output="$3"
program="${4:-}"

help=""
if [ -n "$program" ]; then
  help="$(LC_ALL=C.UTF-8 "$program" --help)"
  if [ -z "$help" ]; then
    echo "$program --help printed nothing" >&2
    exit 1
  fi
  grep -q '^\.\\" @HELP@$' "$template" || {
    echo "$template has no line '.\\\" @HELP@' for the help of $program" >&2
    exit 1
  }
fi

# Bytes, not characters: the text is UTF-8 and the only multi-byte tests are on lead bytes.
# The template's own text gets the same break points as the help.
tmp="$(mktemp "$output.XXXXXX")"
helpfile="$(mktemp "$output.help.XXXXXX")"
trap 'rm -f "$tmp" "$helpfile"' EXIT
printf '%s\n' "$help" >"$helpfile"
# shellcheck disable=SC2016
LC_ALL=C awk -v version="$version" -v dir="$(dirname "$template")" '
function esc(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  return s
}
# Chinese text has no blanks to break at: allow a break after each wide character, except before
# closing and after opening punctuation.
function breaks(s,    p) {
  gsub(/[\340-\357][\200-\277][\200-\277]/, "&\001", s)
  for (p in noBreakBefore) gsub("\001" p, p, s)
  for (p in noBreakAfter) gsub(p "\001", p, s)
  gsub(/\001/, "\\:", s)
  return s
}
function text(s) {
  s = breaks(esc(s))
  if (s ~ /^[.\047]/) s = "\\&" s
  return s
}
function put(s) { out = out s "\n" }
# A line ending in a wide character joins the next one without a blank.
function emit(s) {
  if (pending != "")
    put(pending ((pendingWide || s ~ /^[\200-\377]/) ? "\\c" : ""))
  pending = s
  pendingWide = (s ~ /[\200-\377](\\:)?$/)
}
function flush() {
  if (pending != "") put(pending)
  pending = ""
}
function term(s,    n, i, words, res, w, tail) {
  n = split(s, words, / +/)
  res = ""
  for (i = 1; i <= n; i++) {
    w = words[i]
    tail = ""
    if (w ~ /,$/) { tail = ","; w = substr(w, 1, length(w) - 1) }
    if (w ~ /^-/ || i == 1) w = "\\fB" esc(w) "\\fR"
    else w = "\\fI" breaks(esc(w)) "\\fR"
    res = res (i > 1 ? " " : "") w tail
  }
  return res
}
function section(label) {
  flush()
  if (label in heading) label = heading[label]
  put(".SH " breaks(esc(label)))
  fresh = 1
}
function paragraph() {
  flush()
  if (!fresh) put(".PP")
  fresh = 0
}
BEGIN {
  heading["选项"] = "OPTIONS"
  heading["退出码"] = "EXIT STATUS"
  split("， 。 ； ： 、 ） ” ！ ？ 》", list, " ")
  for (i in list) noBreakBefore[list[i]] = 1
  split("（ “ 《", list, " ")
  for (i in list) noBreakAfter[list[i]] = 1
}
function templateLine(line) {
  if (line ~ /^\.SH/) inName = (line == ".SH NAME")
  gsub(/@VERSION@/, version, line)
  print ((line ~ /^\.\\"/ || inName) ? line : breaks(line))
}
# The template: the markers take the help and the included files; comments, and the NAME line that
# whatis reads, stay as they are.
FILENAME != ARGV[1] {
  if ($0 == ".\\\" @HELP@") { flush(); printf "%s", out; next }
  if ($0 ~ /^\.\\" @INCLUDE [^ ]+@$/) {
    file = dir "/" substr($0, 14, length($0) - 14)
    while ((got = (getline line < file)) > 0) templateLine(line)
    if (got < 0) { print "cannot read " file > "/dev/stderr"; exit 1 }
    close(file)
    next
  }
  templateLine($0)
  next
}
FNR == 1 && /^[^ :]+: / {
  sub(/^[^ :]+: +/, "")
  put(".SH SYNOPSIS")
  name = $0; sub(/ .*/, "", name)
  rest = substr($0, length(name) + 1); sub(/^ +/, "", rest)
  put(".B " esc(name))
  if (rest != "") put(breaks(esc(rest)))
  put(".SH DESCRIPTION")
  fresh = 1
  next
}
/^[ \t]*$/ { flush(); inBlock = 0; next }
/^[^ :]+:$/ { section(substr($0, 1, length($0) - 1)); inBlock = 0; next }
/^[^ :]+: / {
  label = $0; sub(/:.*/, "", label)
  body = substr($0, length(label) + 2); sub(/^ +/, "", body)
  section(label)
  paragraph()
  emit(text(body))
  inBlock = 1
  next
}
/^ +-/ || (/^ +[^ ]+  / && match($0, /^ +/) && RLENGTH <= 5) {
  flush()
  line = $0; sub(/^ +/, "", line)
  name = line; desc = ""
  if (match(line, /  +/)) {
    name = substr(line, 1, RSTART - 1)
    desc = substr(line, RSTART + RLENGTH)
  }
  put(".TP")
  put(term(name))
  fresh = 0
  if (desc != "") emit(text(desc))
  inBlock = 1
  next
}
{
  line = $0; sub(/^ +/, "", line)
  if (!inBlock) paragraph()
  emit(text(line))
  inBlock = 1
}
' "$helpfile" "$template" >"$tmp"
chmod 644 "$tmp"
mv "$tmp" "$output"
