// Holds write locks on files as apt and dpkg take theirs (fcntl, the whole
// file) for a number of seconds, as another package manager would:
//   hold_locks SECONDS FILE...
// Prints "held" once it has them all.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: hold_locks SECONDS FILE...\n");
		return 2;
	}
	for (int k = 2; k < argc; k++) {
		const int fd = open(argv[k], O_RDWR | O_CREAT, 0640);
		struct flock lock = {};
		lock.l_type = F_WRLCK;
		lock.l_whence = SEEK_SET;
		if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) {
			std::perror(argv[k]);
			return 1;
		}
	}
	std::puts("held");
	std::fflush(stdout);
	sleep(static_cast<unsigned>(std::atoi(argv[1])));
	return 0;
}
