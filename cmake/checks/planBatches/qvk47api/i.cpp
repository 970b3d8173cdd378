extern "C" {
static int twice(long v) { return static_cast<int>(v + v); }
int useI(void) { return twice(5L); }
}
