#!/usr/bin/awk -f
# The same job as srclist, in awk, for comparison. Run with LC_ALL=C:
#   awk -f srclist.awk PROJECT_FILE LIST_FILE
# Writes the same bytes for ASCII project files (it converts no code page).
BEGIN {
    if (ARGC != 3) { printf "Usage: awk -f srclist.awk <input file> <output file>\r\n" > "/dev/stderr"; exit 1 }
    input = ARGV[1]; output = ARGV[2]; ARGC = 2
    dir = "."
    for (i = length(input); i > 1; i--) if (substr(input, i, 1) == "\\") { dir = substr(input, 1, i - 1); break }
    printf "" > output
    phase = 0
}
{
    sub(/\r$/, "")
    if (phase == 0) { if ($0 == "[Project tree]") phase = 1; next }
    if (phase == 1) { phase = 2; next }
    if ($0 == "") next
    if (substr($0, 1, 1) == "[") { done = 1; exit 0 }
    match($0, /^\t*/)
    text = substr($0, RLENGTH + 1)
    if (text == "") { printf "Invalid pspad project file\r\n" > "/dev/stderr"; failed = 1; exit 1 }
    first = substr(text, 1, 1)
    if (first == "+" || first == "-") next
    if (!match($0, /\.[^.]+$/)) next
    ext = tolower(substr($0, RSTART + 1))
    if (ext != "c" && ext != "s" && ext != "asm") next
    # A drive letter and a colon, or two backslashes: a full path, written alone.
    if (text ~ /^([A-Za-z]:|\\\\)/) printf "%s\r\n", text > output
    else printf "%s\\%s\r\n", dir, text > output
    fflush(output)
}
END {
    if (!done && !failed) { printf "Couldn't read data from file\r\n" > "/dev/stderr"; exit 1 }
}
