# Sourced by the editor tests: writes the table of plain texts into the
# folder "$1", one NAME.txt each, and their names into $texts.  Each is a
# case an editor can get wrong: the samples, a final tab, no final
# newline, CR LF line ends, every byte value, an empty text, a lone
# newline, fewer than the eight bytes of the prologue, UTF-8.
make_texts() {
    cp "$samples/letter.txt" "$1/letter.txt"
    cp "$samples/dos-made.txt" "$1/dos-made.txt"
    printf 'Columns\tof\tfigures\n1\t2\t3\t' > "$1/tab-end.txt"
    printf 'A last line with no newline' > "$1/no-eol.txt"
    printf 'Dear all,\r\nthe minutes follow.\r\n' > "$1/crlf.txt"
    printf 'A CR LF text\r\nwith no final line end' > "$1/crlf-no-eol.txt"
    python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 2)' > "$1/bytes.txt"
    : > "$1/empty.txt"
    printf '\n' > "$1/newline.txt"
    printf 'hi' > "$1/short.txt"
    printf 'Gr\303\274\303\237e an alle,\n\342\202\254 5 im Monat.\n' > "$1/utf8.txt"
    texts="letter dos-made tab-end no-eol crlf crlf-no-eol bytes empty newline short utf8"
}
