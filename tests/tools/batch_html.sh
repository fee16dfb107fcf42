#!/usr/bin/env bash
# The page of sokobatch --html in a real browser (headless Chromium): a replay
# stepped by a number of pushes shows the board that sokoverify --show
# pictures after the same push, with the counters of that step; titles full
# of markup stay text; and a screenshot of the page is not blank. Skipped
# (77) without Chromium: $CHROMIUM, else chromium or chromium-browser on PATH.
set -u
batch=$1
verify=$2
solver=$3
browser=${CHROMIUM:-}
if [ -z "$browser" ]; then
  for name in chromium chromium-browser; do
    command -v "$name" > /dev/null && { browser=$(command -v "$name"); break; }
  done
fi
if [ -z "$browser" ] || [ ! -x "$browser" ]; then
  echo "skipped: no Chromium (set CHROMIUM or put chromium on PATH)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
cat > set.xsb <<'LEVELS'
; Two boxes
#######
#     #
# $$  #
#  @ .#
#   . #
#######

Title: </script><script>document.title="broken"</script> & <b>bold</b>
#######
#@ $ .#
#######
LEVELS
"$batch" set.xsb --solver "$solver" --time 30 --quiet --html page.html --solutions set.solutions > table.txt ||
  { echo "the batch failed:"; cat table.txt; exit 1; }
solution=$(sed -n 1p set.solutions)
pushes=$(tr -cd 'LURD' <<< "$solution" | wc -c)
moves=${#solution}
[ "$pushes" -ge 3 ] || { echo "board 1 needs more pushes for this test: $solution"; exit 1; }

# Each run of the browser gets a new, empty profile.
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --virtual-time-budget=5000 --window-size=1000,1400)
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
browse() {  # what to do (--dump-dom or --screenshot=FILE), then the URL's hash
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 120 "$browser" "${flags[@]}" --user-data-dir="$profile" "$1" "file://$work/page.html#$2" 2> browser_err.txt
}
# The board text and a counter from a dumped page.
picture_of() { perl -0ne 'print "$1\n" if /<pre id="board-text">(.*?)<\/pre>/s' "$1"; }
counter() { perl -0ne "print \$1 if /<span id=\"$2\">(\\d+)<\\/span>/" "$1"; }
# sokoverify's picture after push p (p = 0: the start).
expected_picture() {
  "$verify" --show set.xsb 1 "$solution" |
    awk -v p="$1" 'BEGIN { head = p == 0 ? "Start" : "Push " p " " }
                   index($0, head) == 1 { on = 1; next } on && $0 == "" { exit } on { print }'
}
fail=0
for p in 0 1 3 "$pushes"; do
  browse --dump-dom "run=1&board=1&pushes=$p" > dom.html
  if ! grep -q 'data-ready="1"' dom.html; then
    echo "pushes=$p: the page's script did not finish:"; head -c 2000 browser_err.txt; fail=1; continue
  fi
  if ! cmp -s <(expected_picture "$p") <(picture_of dom.html); then
    echo "after $p pushes the page shows:"; picture_of dom.html; echo "sokoverify --show:"; expected_picture "$p"; fail=1
  fi
  [ "$(counter dom.html pushes)" = "$p" ] || { echo "push counter $(counter dom.html pushes), expected $p"; fail=1; }
  [ "$(counter dom.html pushes-total)" = "$pushes" ] && [ "$(counter dom.html moves-total)" = "$moves" ] ||
    { echo "totals $(counter dom.html pushes-total) pushes, $(counter dom.html moves-total) moves; expected $pushes, $moves"; fail=1; }
done
# The last push ends the solution: every move made.
[ "$(counter dom.html moves)" = "$moves" ] || { echo "after the last push, move $(counter dom.html moves) of $moves"; fail=1; }

# The title with markup is text in the table and the page's own title stays.
browse --dump-dom "run=1&board=2" > dom.html
grep -q '<title>sokobatch: set.xsb</title>' dom.html || { echo "the page's title changed"; fail=1; }
grep -qF '&lt;/script&gt;&lt;script&gt;document.title="broken"&lt;/script&gt; &amp; &lt;b&gt;bold&lt;/b&gt;</td>' dom.html ||
  { echo "the title with markup is not shown as text:"; grep -o '<tbody>.*</tbody>' dom.html | head -c 2000; fail=1; }
grep -q '<b>bold</b>' dom.html && { echo "markup of a title reached the page"; fail=1; }
[ "$(counter dom.html pushes-total)" = 2 ] || { echo "board 2's replay was not opened"; fail=1; }

# A click on a column's head sorts the table by it, a second the other way.
rows_of() { perl -0ne 'while (/<td class="board">([^<]*)<\/td>/g) { print "$1 " }' "$1"; }
browse --dump-dom "sort=pushes" > dom.html
[ "$(rows_of dom.html)" = "2 1 " ] || { echo "sorted by pushes: boards $(rows_of dom.html)"; fail=1; }
grep -q '<th data-key="pushes" class="up">' dom.html || { echo "the sorted column is not marked"; fail=1; }
browse --dump-dom "sort=-board" > dom.html
[ "$(rows_of dom.html)" = "2 1 " ] || { echo "sorted by board, down: boards $(rows_of dom.html)"; fail=1; }

# A screenshot that is not blank: decoded, the picture has many colours.
browse --screenshot="$work/shot.png" "run=1&board=1&pushes=1" > /dev/null
colours=$(perl -MCompress::Zlib -e '
  local $/; open my $f, "<:raw", $ARGV[0] or die; my $png = <$f>;
  substr($png, 0, 8) eq "\x89PNG\r\n\x1a\n" or die "not a PNG\n";
  my ($pos, $idat, $w, $h, $bpp) = (8, "");
  while ($pos < length $png) {
    my ($len, $type) = unpack "Na4", substr($png, $pos, 8);
    my $body = substr($png, $pos + 8, $len);
    if ($type eq "IHDR") {
      my ($depth, $ctype);
      ($w, $h, $depth, $ctype) = unpack "NNCC", $body;
      $depth == 8 or die "depth $depth\n";
      $bpp = {2 => 3, 6 => 4, 0 => 1, 4 => 2}->{$ctype} or die "colour type $ctype\n";
    }
    $idat .= $body if $type eq "IDAT";
    $pos += 12 + $len;
  }
  my $raw = uncompress($idat) // die "bad IDAT\n";
  my ($stride, %seen, @prev) = ($w * $bpp);
  @prev = (0) x $stride;
  for my $y (0 .. $h - 1) {
    my $filter = ord substr($raw, $y * ($stride + 1), 1);
    my @cur = unpack "C*", substr($raw, $y * ($stride + 1) + 1, $stride);
    for my $i (0 .. $stride - 1) {
      my $a = $i >= $bpp ? $cur[$i - $bpp] : 0;
      my $b = $prev[$i];
      my $c = $i >= $bpp ? $prev[$i - $bpp] : 0;
      my $p = $a + $b - $c;
      my ($pa, $pb, $pc) = (abs($p - $a), abs($p - $b), abs($p - $c));
      my $add = $filter == 0 ? 0 : $filter == 1 ? $a : $filter == 2 ? $b : $filter == 3 ? int(($a + $b) / 2)
              : ($pa <= $pb && $pa <= $pc) ? $a : $pb <= $pc ? $b : $c;
      $cur[$i] = ($cur[$i] + $add) & 255;
    }
    for (my $i = 0; $i < $stride; $i += $bpp) { $seen{join ",", @cur[$i .. $i + $bpp - 1]} = 1; }
    @prev = @cur;
  }
  print scalar keys %seen;
' "$work/shot.png" 2>&1)
if ! [[ $colours =~ ^[0-9]+$ ]] || [ "$colours" -lt 16 ]; then
  echo "the screenshot looks blank: $colours colours"; fail=1
fi

# Reports of several runs over the collection (one of them in two shards)
# give a page with a curve per run.
"$batch" set.xsb --solver "$solver" --time 30 --quiet --report pushes.tsv > /dev/null &&
  "$batch" set.xsb --solver "$solver" --time 30 --quiet --moves --report moves.tsv > /dev/null &&
  "$batch" set.xsb --solver "$solver" --time 30 --quiet --bound --shard 1/2 --report bound-1.tsv > /dev/null &&
  "$batch" set.xsb --solver "$solver" --time 30 --quiet --bound --shard 2/2 --report bound-2.tsv > /dev/null ||
  { echo "a run failed"; fail=1; }
"$batch" --merge pushes.tsv moves.tsv bound-1.tsv bound-2.tsv --verify set.xsb --html page.html > runs.txt ||
  { echo "the comparison failed:"; cat runs.txt; fail=1; }
grep -x 'Run [123]: .*' runs.txt | cmp -s - <(printf '%s\n' 'Run 1: pushes (pushes.tsv)' 'Run 2: moves (moves.tsv)' \
  'Run 3: pushes -a (bound-1.tsv, bound-2.tsv)') || { echo "the runs compared:"; cat runs.txt; fail=1; }
browse --dump-dom "" > dom.html
curves=$(grep -o 'class="curve"' dom.html | wc -l)
[ "$curves" = 3 ] || { echo "$curves curves on the page of three runs"; fail=1; }
for name in "pushes (2)" "moves (2)" "pushes -a (2)"; do
  grep -qF ">$name</text>" dom.html || { echo "no curve named $name"; fail=1; }
done
exit $fail
