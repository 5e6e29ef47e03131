# scdoc's roff with its empty paragraphs taken out, so that mandoc -Tlint
# finds nothing to warn of and the page reads the same: the break scdoc puts
# before the end of an indented block goes after it, and a break where no
# paragraph follows (before a heading, another break or the end) or where
# one has just begun (after a heading) is dropped.
{ line[NR] = $0 }
function heading(s) { return s ~ /^\.(SH|SS|TH)( |$)/ }
END {
  for (i = 1; i <= NR; i++) {
    if (line[i] == ".P" && line[i + 1] == ".RE") { line[i] = ".RE"; line[i + 1] = ".P" }
    if (line[i] == ".P" && (heading(line[i + 1]) || line[i + 1] == ".P" || i == NR || heading(line[i - 1]))) continue
    print line[i]
  }
}
