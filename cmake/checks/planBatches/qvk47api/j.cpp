/*
 * Keeps half file-local behind a leading attribute; useJ returns 4 / 2 = 2.
 */
namespace {
__attribute__((unused)) int half(int v) { return v / 2; }
} // namespace
int useJ() { return half(4); }
