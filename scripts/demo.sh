#!/usr/bin/env bash
# Shows the program at work: lays a small read-only tree as a copy off a CD
# leaves it, in a folder demo/ beside the program, lists its modes, clears it
# with -v and lists them again.
#   scripts/demo.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")
demo=$(dirname "$program")/demo

# A run before may have left it read-only, and rm needs write permission.
if [[ -e $demo ]]; then
  chmod -R u+w "$demo"
  rm -rf "$demo"
fi
mkdir -p "$demo/cd-copy/Fotos"
cd "$demo"
echo "Einkaufsliste" >cd-copy/liste.txt
echo "Lieber Max," >cd-copy/brief.txt
printf 'JPEG' >cd-copy/Fotos/bild.jpg
printf 'JPEG' >cd-copy/Fotos/strand.jpg
chmod 444 cd-copy/*.txt cd-copy/Fotos/*
chmod 555 cd-copy/Fotos cd-copy

modes() { find cd-copy | sort | xargs stat -c '%A  %n'; }
echo "In $demo, a tree as copied off a CD:"
modes
echo
echo "\$ tovrila cd-copy -v"
"$program" cd-copy -v </dev/null
echo
echo
echo "Afterwards:"
modes
