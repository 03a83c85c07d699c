/* Cuts the power of an ext4 file system at once: EXT4_IOC_SHUTDOWN with
 * EXT4_GOING_FLAGS_NOLOGFLUSH drops everything not yet committed to the
 * journal, as a power cut would. Usage: ot_power_cut <path on the fs> */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define OT_IOC_SHUTDOWN _IOR ('X', 125, uint32_t)
#define OT_GOING_FLAGS_NOLOGFLUSH 2u

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: %s <path on the file system>\n", argv[0]);
        return 2;
    }

    const int fd = open (argv[1], O_RDONLY | O_DIRECTORY);

    if (fd < 0)
    {
        perror (argv[1]);
        return 1;
    }

    uint32_t flags = OT_GOING_FLAGS_NOLOGFLUSH;

    if (ioctl (fd, OT_IOC_SHUTDOWN, &flags) != 0)
    {
        perror ("EXT4_IOC_SHUTDOWN");
        return 1;
    }

    close (fd);
    return 0;
}
