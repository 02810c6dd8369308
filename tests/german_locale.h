// A de_DE.UTF-8 locale (decimal comma) compiled into a private folder, so
// tests need not rely on the machine's installed locales.
#ifndef GERMAN_LOCALE_H
#define GERMAN_LOCALE_H

#include <string>

// Compiles the locale and returns the folder to use as LOCPATH, or "" when
// localedef fails or this process's C library cannot load what it made
// (a locale that does not load would leave a program in the C locale).
// The folder is removed at exit.
std::string german_locale_dir();

#endif
