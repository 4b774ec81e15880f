// startfloor [file...]
//
// The least a small conversion can cost on this machine: a program linked as
// zefconv is (static, position independent) that does nothing but read each
// named file whole, as a conversion reads its keymap, its includes and the
// output it finds holding its bytes already. Without files it is an empty
// program. bench/compare.sh runs it beside zefconv and loadkeys.
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    static char buffer[1 << 16];
    for (int i = 1; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 1;
        while (read(fd, buffer, sizeof buffer) > 0) {
        }
        close(fd);
    }
    return 0;
}
