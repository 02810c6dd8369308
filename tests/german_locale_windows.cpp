/*
 * Switches the process-wide locale through setlocale alone, leaving LOCPATH untouched.
 */
#include "german_locale.h"

#include <clocale>

bool set_german_locale()
{
	// A null return leaves the current locale unchanged.
	return std::setlocale(LC_ALL, "German_Germany.1252") != nullptr;
}

void set_c_locale()
{
	std::setlocale(LC_ALL, "C");
}
