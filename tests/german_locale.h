// The German locale (decimal comma), for the tests of the decimal
// separator.  On Linux it is compiled into a private folder, so that the
// tests need not rely on the machine's installed locales; the Windows C
// runtime has it built in.
#ifndef GERMAN_LOCALE_H
#define GERMAN_LOCALE_H

#include <string>

// Sets this process's locale to German; false when the C library has none.
bool set_german_locale();
// Sets it back to the C locale.
void set_c_locale();

// Linux: compiles the locale and returns the folder to use as LOCPATH
// with LC_ALL=de_DE.UTF-8, or "" when localedef fails or this process's C
// library cannot load what it made (a locale that does not load would
// leave a program in the C locale).  The folder is removed at exit.
std::string german_locale_dir();

#endif
