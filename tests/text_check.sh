#!/bin/sh
# Each FILE is a text that DOS and Windows users read with TYPE, EDIT or
# Notepad: not empty, ASCII (printable characters and tabs), every line
# ended with CR LF, and none wider than 79 columns, tabs set every 8, so
# that no line wraps on an 80-column screen, where the 80th column already
# moves the cursor to the next line.  One line for each FILE, "ok" or
# "FAIL" and why; the status is 1 if any failed.
# usage: text_check.sh FILE...
exec perl -e '
    my $fail = 0;
    for my $path (@ARGV) {
        my $why;
        if (open(my $fh, "<:raw", $path)) {
            local $/;
            my $text = <$fh>;
            if (!length $text) {
                $why = "empty";
            } elsif ($text !~ /\n\z/) {
                $why = "no line end at the end";
            } else {
                my $n = 0;
                for my $line (split /(?<=\n)/, $text) {
                    $n++;
                    if ($line !~ /\r\n\z/) { $why = "line $n: not ended with CR LF"; last }
                    $line =~ s/\r\n\z//;
                    if ($line =~ /([^\t\x20-\x7e])/) {
                        $why = sprintf("line %d: byte 0x%02X, not ASCII", $n, ord $1);
                        last;
                    }
                    my $width = 0;
                    for my $c (split //, $line) {
                        $width = $c eq "\t" ? ($width & ~7) + 8 : $width + 1;
                    }
                    if ($width > 79) { $why = "line $n: $width columns"; last }
                }
            }
        } else {
            $why = "cannot be read: $!";
        }
        if (defined $why) {
            print "FAIL $path: $why\n";
            $fail = 1;
        } else {
            print "ok   $path: ASCII, CR LF line ends, at most 79 columns\n";
        }
    }
    exit $fail;
' "$@"
