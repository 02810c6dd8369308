// Counts heap allocations made through malloc and operator new.
#ifndef ALLOC_COUNTER_H
#define ALLOC_COUNTER_H

// Starts counting from zero (on) or stops and returns the count (off).
long alloc_counting(bool on);

#endif
