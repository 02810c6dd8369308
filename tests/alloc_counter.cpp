// Replaces the C allocator and the global operator new of the test binary
// so that a test can count what a piece of code allocates.
#include "alloc_counter.h"

#include <cstddef>
#include <new>

// glibc's own allocator, under the names it exports for this.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {
bool counting;
long allocations;

void *counted(void *p)
{
	if (counting)
		++allocations;
	return p;
}
} // namespace

long alloc_counting(bool on)
{
	const long n = allocations;
	counting = on;
	allocations = 0;
	return n;
}

extern "C" {
void *malloc(size_t n)
{
	return counted(__libc_malloc(n));
}
void *calloc(size_t n, size_t size)
{
	return counted(__libc_calloc(n, size));
}
void *realloc(void *p, size_t n)
{
	return counted(__libc_realloc(p, n));
}
void free(void *p)
{
	__libc_free(p);
}
}

void *operator new(size_t n)
{
	if (void *p = malloc(n ? n : 1))
		return p;
	throw std::bad_alloc();
}
void *operator new[](size_t n)
{
	return operator new(n);
}
void *operator new(size_t n, const std::nothrow_t &) noexcept
{
	return malloc(n ? n : 1);
}
void *operator new[](size_t n, const std::nothrow_t &) noexcept
{
	return malloc(n ? n : 1);
}
void operator delete(void *p) noexcept
{
	free(p);
}
void operator delete[](void *p) noexcept
{
	free(p);
}
void operator delete(void *p, size_t) noexcept
{
	free(p);
}
void operator delete[](void *p, size_t) noexcept
{
	free(p);
}
