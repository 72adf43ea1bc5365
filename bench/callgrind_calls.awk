# Per call of the function whose name begins with `want`: its inclusive instructions
# over its calls, from a callgrind output file (awk -v want=NAME -f THIS FILE).
function id_of(s,   m) { if (match(s, /^\([0-9]+\)/)) return substr(s, RSTART, RLENGTH); return "" }
/^c?fn=/ {
    rest = substr($0, index($0, "=") + 1)
    id = id_of(rest)
    name = substr(rest, length(id) + 2)
    if (name != "") names[id] = name
    if ($0 ~ /^cfn=/) callee = id
    next
}
/^calls=/ { split($1, c, "="); n = c[2]; getline; if (index(names[callee], want) == 1) { calls += n; cost += $2 } }
END { if (calls) printf "%.0f %d\n", cost / calls, calls; else print "0 0" }
