# Reads an apt sources file in the deb822 format. With want=deb: prints, for every enabled stanza of binary
# packages for Debian 12 (bookworm) that does not list source packages already, the same stanza for source
# packages. With want=deb-src: prints the enabled bookworm stanzas that list source packages.
BEGIN { RS = ""; FS = "\n" }
{
  types = ""; suites = ""; enabled = 1
  for (i = 1; i <= NF; i++) {
    if ($i ~ /^Types:/) types = $i
    if ($i ~ /^Suites:/) suites = $i
    if ($i ~ /^Enabled:[[:space:]]*no/) enabled = 0
  }
  if (!enabled || suites !~ /bookworm/) next
  has_src = types ~ /deb-src/
  has_bin = types ~ /(:|[[:space:]])deb([[:space:]]|$)/
  if (want == "deb-src") {
    if (has_src) print $0 "\n"
    next
  }
  if (!has_bin || has_src) next
  for (i = 1; i <= NF; i++) {
    if ($i ~ /^#/) continue
    print ($i ~ /^Types:/ ? "Types: deb-src" : $i)
  }
  print ""
}
