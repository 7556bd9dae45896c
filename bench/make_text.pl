#!/usr/bin/perl
# Writes SIZE bytes of English-like text to standard output: common words
# in Zipf-like proportions, capitals after full stops, punctuation, lines of
# about 70 characters.  With "utf8", a text in UTF-8 of German, French,
# Greek and Russian words, whose every letter beyond ASCII is two or three
# bytes that the scrambled text escapes.  Deterministic for a given SIZE.
use strict;
use warnings;

my $size = shift // die "usage: make_text.pl SIZE [utf8]\n";
my $utf8 = (shift // '') eq 'utf8';
my @words = qw(the of and to in a is that for it as was with be by on not he
  I this are or his from at which but have an they you were her she there been
  one all we their has would when if so no will more out up who them some could
  what my than into its time only other then new about may these like over any
  such our man also did me very just first after where most made two between
  letter parcel harbour morning evening answer question country people little
  house water before should through because against nothing something children);
@words = split ' ', 'der die und für Straße über Mädchen grüßen schön Bücher élève été
  déjà naïve façade où très garçon cœur Noël καλημέρα ευχαριστώ θάλασσα φίλος
  привет спасибо город письмо утро вечер ответ вопрос дом вода' if $utf8;
my @weights = map { 1 / ($_ + 1) } 0 .. $#words;
my $total = 0;
$total += $_ for @weights;
my @cumulative;
my $acc = 0;
for my $w (@weights) { $acc += $w / $total; push @cumulative, $acc; }

my $seed = 12345;
sub rnd { $seed = ($seed * 1103515245 + 12345) % 2147483648; return $seed / 2147483648; }
sub word {
    my $r = rnd();
    my ($lo, $hi) = (0, $#cumulative);
    while ($lo < $hi) { my $mid = int(($lo + $hi) / 2); if ($cumulative[$mid] < $r) { $lo = $mid + 1 } else { $hi = $mid } }
    return $words[$lo];
}

# Build a block of a few MiB and repeat it: fast, and still text.
my $block = '';
my $line = '';
my $capital = 1;
while (length($block) < (4 << 20)) {
    my $w = word();
    $w = ucfirst $w if $capital;
    $capital = 0;
    my $r = rnd();
    if ($r < 0.06) { $w .= '.'; $capital = 1 }
    elsif ($r < 0.11) { $w .= ',' }
    elsif ($r < 0.115) { $w .= ';' }
    if (length($line) + length($w) + 1 > 70) { $block .= "$line\n"; $line = $w; }
    else { $line = $line eq '' ? $w : "$line $w"; }
    if ($capital && rnd() < 0.08) { $block .= "$line\n\n"; $line = ''; }
}
binmode STDOUT;
my $left = $size;
while ($left > 0) {
    my $n = $left < length($block) ? $left : length($block);
    print substr($block, 0, $n);
    $left -= $n;
}
