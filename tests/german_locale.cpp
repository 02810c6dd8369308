#include "german_locale.h"

#include <cstdlib>
#include <filesystem>

namespace {
std::string made;

void remove_made()
{
	std::error_code ignored;
	std::filesystem::remove_all(made, ignored);
}
} // namespace

std::string german_locale_dir()
{
	if (!made.empty())
		return made;
	char dir[] = "/tmp/tonegrid-locale-XXXXXX";
	if (!mkdtemp(dir))
		return "";
	const std::string cmd =
		std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
	made = dir;
	std::atexit(remove_made);
	if (std::system(cmd.c_str()) != 0)
		return "";
	return made;
}
