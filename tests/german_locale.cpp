#include "german_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {
std::string made;

void remove_made()
{
	std::error_code ignored;
	std::filesystem::remove_all(made, ignored);
}

// Whether this process's C library loads de_DE.UTF-8 from dir, with its
// decimal comma: the proof that a program given LOCPATH=dir runs under it.
// (setlocale, not newlocale, which leaks the search path in glibc 2.36.)
bool loads(const std::string &dir)
{
	const char *old = std::getenv("LOCPATH");
	const std::string saved_path = old ? old : "";
	const std::string saved_locale = std::setlocale(LC_ALL, nullptr);
	setenv("LOCPATH", dir.c_str(), 1);
	const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
			   std::strcmp(std::localeconv()->decimal_point, ",") == 0;
	std::setlocale(LC_ALL, saved_locale.c_str());
	if (old)
		setenv("LOCPATH", saved_path.c_str(), 1);
	else
		unsetenv("LOCPATH");
	return comma;
}

// Makes the locale once; every later call gives the first call's answer.
std::string make_locale()
{
	char dir[] = "/tmp/tonegrid-locale-XXXXXX";
	if (!mkdtemp(dir))
		return "";
	made = dir;
	std::atexit(remove_made);
	// The machine's localedef writes in its own byte order unless told the
	// one of the C library that loads the files, which differs when this
	// test is cross-built and emulated.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	const char *order = "--big-endian";
#else
	const char *order = "--little-endian";
#endif
	const std::string cmd = std::string("localedef ") + order + " -i de_DE -f UTF-8 " + made +
				"/de_DE.UTF-8 >/dev/null 2>&1";
	if (std::system(cmd.c_str()) != 0 || !loads(made))
		return "";
	return made;
}
} // namespace

std::string german_locale_dir()
{
	static const std::string dir = make_locale();
	return dir;
}

bool set_german_locale()
{
	const std::string dir = german_locale_dir();
	if (dir.empty())
		return false;
	setenv("LOCPATH", dir.c_str(), 1);
	return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

void set_c_locale()
{
	std::setlocale(LC_ALL, "C");
	unsetenv("LOCPATH");
}
