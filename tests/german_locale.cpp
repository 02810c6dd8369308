#include "german_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <langinfo.h>
#include <locale.h>

namespace {
std::string made;

void remove_made()
{
	std::error_code ignored;
	std::filesystem::remove_all(made, ignored);
}

// Whether this process's C library loads de_DE.UTF-8 from dir, with its
// decimal comma: the proof that a program given LOCPATH=dir runs under it.
bool loads(const std::string &dir)
{
	const char *old = std::getenv("LOCPATH");
	const std::string saved = old ? old : "";
	setenv("LOCPATH", dir.c_str(), 1);
	locale_t loc = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
	if (old)
		setenv("LOCPATH", saved.c_str(), 1);
	else
		unsetenv("LOCPATH");
	if (!loc)
		return false;
	const bool comma = std::strcmp(nl_langinfo_l(RADIXCHAR, loc), ",") == 0;
	freelocale(loc);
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
