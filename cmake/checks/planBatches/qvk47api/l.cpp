// Beside a source that declares one of these names file-local, a call would
// take that source's function in place of the C library's or the other's.
#include <semaphore.h>
int twice(long v);
int thrice(long v);
int half(long v);
int quarter(long v);
namespace qv {
int forget(const char* name) { return sem_unlink(name) + twice(1) + thrice(1) + half(1) + quarter(1); }
}
