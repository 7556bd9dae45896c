/* Linked into a C filter built for Windows: its standard input and output
 * in binary mode from the start, so that the C run time neither drops CRs
 * and stops at ^Z on reading nor adds a CR before each LF on writing. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

__attribute__((constructor)) static void binary_streams(void)
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}
