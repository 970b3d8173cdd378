extern "C" {
// static keeps internal linkage even inside extern "C"; useI returns 15.
static int thrice(long v) { return static_cast<int>(3 * v); }
int useI(void) { return thrice(5L); }
}
