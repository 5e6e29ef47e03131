# scdoc's roff made lint-clean for mandoc -Tlint, every level down to its
# style notes, and reading the same:
# - empty paragraphs taken out: the break scdoc puts before the end of an
#   indented block goes after it, and a break where no paragraph follows
#   (before a heading, another break or the end) or where one has just begun
#   (after a heading) is dropped;
# - the page's title in capitals, as man(7) has it (scdoc copies the name);
# - filled text lines longer than 80 bytes (scdoc keeps the source's lines,
#   and its font escapes lengthen them) broken at a space, never before a
#   word that roff would take for a request (one starting with . or '), and
#   never in a no-fill block (the examples), where a line is a line.
{ line[NR] = $0 }
function heading(s) { return s ~ /^\.(SH|SS|TH)( |$)/ }
function emit(s,    p, q) {
  if (nofill || s ~ /^[.']/) { print s; return }
  while (length(s) > 80) {
    p = 0
    for (q = 2; q < length(s); q++) {
      if (substr(s, q, 1) != " " || substr(s, q - 1, 1) == "\\" || substr(s, q + 1, 1) ~ /[.' ]/) continue
      if (q <= 81 || p == 0) p = q
      if (q > 81) break
    }
    if (p == 0) break
    print substr(s, 1, p - 1)
    s = substr(s, p + 1)
  }
  print s
}
END {
  for (i = 1; i <= NR; i++) {
    if (line[i] == ".P" && line[i + 1] == ".RE") { line[i] = ".RE"; line[i + 1] = ".P" }
    if (line[i] == ".P" && (heading(line[i + 1]) || line[i + 1] == ".P" || i == NR || heading(line[i - 1]))) continue
    if (line[i] ~ /^\.TH "[^"]*"/) {
      match(line[i], /^\.TH "[^"]*"/)
      line[i] = toupper(substr(line[i], 1, RLENGTH)) substr(line[i], RLENGTH + 1)
    }
    if (line[i] ~ /^\.nf( |$)/) nofill = 1
    else if (line[i] ~ /^\.fi( |$)/) nofill = 0
    emit(line[i])
  }
}
